// Windows only: GetPrivateProfileStringA.
#include "windows_settings_reader.h"

#include <windows.h>

#include <string>
#include <vector>

namespace lw::os::windows {

namespace {

constexpr DWORD kProfileBufferSize = 2048;

// Opening only stores the path, as the platform's own INI reader does; each key is one call.
class WindowsSettingsFile final : public SettingsFile {
 public:
  explicit WindowsSettingsFile(std::string path) : path_(std::move(path)) {}
  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& defaultText) override {
    char buffer[kProfileBufferSize];
    const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultText.c_str(),
                                                  buffer, kProfileBufferSize, path_.c_str());
    return std::string(buffer, length);
  }
  bool Found() const override {
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
  }
  std::optional<std::string> ReadProblem() const override {
    const DWORD attributes = GetFileAttributesA(path_.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD error = GetLastError();
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
      return error == ERROR_ACCESS_DENIED ? std::string("permission denied")
                                          : "error " + std::to_string(error);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::string("it is a directory");
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_ACCESS_DENIED ? std::string("permission denied")
                                          : "error " + std::to_string(error);
    }
    CloseHandle(file);
    return std::nullopt;
  }
  std::vector<KeyLine> KeyNames(const std::string& section) override {
    // Without a key name the reader lists the section's keys, each ended by NUL; it does not
    // tell their lines.
    std::vector<char> buffer(32768);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path_.c_str());
    std::vector<KeyLine> names;
    for (DWORD at = 0; at < length && buffer[at] != '\0';) {
      names.push_back({std::string(buffer.data() + at), 0});
      at += static_cast<DWORD>(names.back().name.size()) + 1;
    }
    return names;
  }
  // The platform's reader does not tell a second section of the same name.
  int SectionCount(const std::string&) override { return 0; }

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<SettingsFile> WindowsSettingsReader::Open(const std::string& path) {
  // The platform's reader looks for a relative name in the Windows directory; a file named on
  // the command line is meant from the working directory. The path beside the executable is
  // already full and stays as it is.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  if (length == 0 || length >= MAX_PATH) return std::make_unique<WindowsSettingsFile>(path);
  return std::make_unique<WindowsSettingsFile>(std::string(full, length));
}

}  // namespace lw::os::windows
