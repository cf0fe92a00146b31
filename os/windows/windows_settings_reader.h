// Windows only: GetPrivateProfileStringA.
#pragma once

#include "os/settings_reader.h"

namespace lw::os::windows {

class WindowsSettingsReader final : public SettingsReader {
 public:
  std::string ReadText(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& defaultText) override;
};

}  // namespace lw::os::windows
