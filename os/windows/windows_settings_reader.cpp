// Windows only: GetPrivateProfileStringA.
#include "windows_settings_reader.h"

#include <windows.h>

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
  std::vector<std::string> KeyNames(const std::string& section) override {
    // Without a key name the reader lists the section's keys, each ended by NUL.
    std::vector<char> buffer(32768);
    const DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                  static_cast<DWORD>(buffer.size()), path_.c_str());
    std::vector<std::string> names;
    for (DWORD at = 0; at < length && buffer[at] != '\0';) {
      names.emplace_back(buffer.data() + at);
      at += static_cast<DWORD>(names.back().size()) + 1;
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
  return std::make_unique<WindowsSettingsFile>(path);
}

}  // namespace lw::os::windows
