// Windows only: GetModuleFileNameA and GetPrivateProfileStringA.
#include "windows_settings_reader.h"

#include <windows.h>

namespace lw::os::windows {

namespace {

constexpr DWORD kProfileBufferSize = 2048;

}  // namespace

std::optional<std::string> WindowsSettingsReader::ExecutablePath() {
  std::string path(MAX_PATH, '\0');
  for (;;) {
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // cut short: try again with more room
  }
}

std::string WindowsSettingsReader::ReadText(const std::string& path, const std::string& section,
                                            const std::string& key,
                                            const std::string& defaultText) {
  char buffer[kProfileBufferSize];
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultText.c_str(),
                                                buffer, kProfileBufferSize, path.c_str());
  return std::string(buffer, length);
}

}  // namespace lw::os::windows
