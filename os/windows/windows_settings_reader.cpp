// Windows only: GetPrivateProfileStringA.
#include "windows_settings_reader.h"

#include <windows.h>

#include <string>

#include "ansi_text.h"
#include "system_error_text.h"

namespace lw::os::windows {

namespace {

// Gives the settings file's keys as text, and says why the file cannot be read. Open turns a path
// into a full one and hands it to a WindowsSettingsFile, which keeps that path and no handle or
// content. Each question therefore goes to the file system anew, and the file may change or vanish
// between two calls. TextAsUtf8 stands apart: it converts text already read from the ANSI code
// page.
constexpr DWORD kProfileBufferSize = 2048;

// A path beyond MAX_PATH is said as such: the system's words name only "the file name".
std::string OpenProblem(DWORD error, const std::string& path) {
  if (error == ERROR_ACCESS_DENIED) return "permission denied";
  const std::size_t characters = WideFromAnsi(path).size();
  // MAX_PATH, 260, counts the closing NUL, so 259 characters is the longest path that fits and one
  // of 260 is reported. The count is of wide characters, since in a multibyte code page the bytes
  // would be more.
  if (characters >= MAX_PATH &&
      (error == ERROR_FILENAME_EXCED_RANGE || error == ERROR_PATH_NOT_FOUND)) {
    return "its path has " + std::to_string(characters) + " characters, beyond the " +
           std::to_string(MAX_PATH - 1) + " that Windows takes (" + SystemErrorText(error) + ")";
  }
  return SystemErrorText(error);
}

// Opening only stores the path, as the platform's own INI reader does; each key is one call.
class WindowsSettingsFile final : public SettingsFile {
 public:
  explicit WindowsSettingsFile(std::string path) : path_(std::move(path)) {}
  std::string ReadText(const std::string& section, const std::string& key,
                       const std::string& defaultText) override {
    char buffer[kProfileBufferSize];
    // The returned length leaves out the NUL, so a value longer than 2047 bytes comes back cut to
    // that, without an error.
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
      // A missing file is no problem here, Found tells of it; but a path too long can fail with
      // the same codes, so it goes on to OpenProblem.
      if ((error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) &&
          WideFromAnsi(path_).size() < MAX_PATH) {
        return std::nullopt;
      }
      return OpenProblem(error, path_);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::string("it is a directory");
    // Attributes can be had where the content is refused, so only an open for reading settles it.
    // Sharing everything keeps this brief open from hindering an editor's writing, renaming or
    // deleting.
    const HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return OpenProblem(GetLastError(), path_);
    CloseHandle(file);
    return std::nullopt;
  }

 private:
  std::string path_;
};

}  // namespace

std::string SettingsFileFullPath(const std::string& path) {
  // The path beside the executable is already full and stays as it is.
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  // With too small a buffer the call returns the size needed and full holds no usable path, so the
  // path goes on as given.
  if (length == 0 || length >= MAX_PATH) return path;
  return std::string(full, length);
}

std::string WindowsSettingsReader::TextAsUtf8(const std::string& text) {
  if (text.empty()) return text;
  const int size = static_cast<int>(text.size());
  // The call without a buffer only measures. As the size is given, no NUL is counted: in code page
  // 1252 an e with an acute accent is one byte, one wide character, then two bytes of UTF-8.
  const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return text;  // left to the label's own check
  std::wstring characters(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), size, characters.data(), wide);
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, characters.data(), wide, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return text;
  std::string out(static_cast<std::size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, characters.data(), wide, out.data(), bytes, nullptr, nullptr);
  return out;
}

std::unique_ptr<SettingsFile> WindowsSettingsReader::Open(const std::string& path) {
  return std::make_unique<WindowsSettingsFile>(SettingsFileFullPath(path));
}

}  // namespace lw::os::windows
