// Windows only: GetPrivateProfileStringA.
#include "windows_settings_reader.h"

#include <windows.h>

namespace lw::os::windows {

namespace {

constexpr DWORD kProfileBufferSize = 2048;

}  // namespace

std::string WindowsSettingsReader::ReadText(const std::string& path, const std::string& section,
                                            const std::string& key,
                                            const std::string& defaultText) {
  char buffer[kProfileBufferSize];
  const DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultText.c_str(),
                                                buffer, kProfileBufferSize, path.c_str());
  return std::string(buffer, length);
}

}  // namespace lw::os::windows
