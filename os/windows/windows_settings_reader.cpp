// Windows only: GetPrivateProfileStringA.
#include "windows_settings_reader.h"

#include <windows.h>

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

 private:
  std::string path_;
};

}  // namespace

std::unique_ptr<SettingsFile> WindowsSettingsReader::Open(const std::string& path) {
  return std::make_unique<WindowsSettingsFile>(path);
}

}  // namespace lw::os::windows
