// Windows only: GetPrivateProfileStringA.
#pragma once

#include "os/settings_reader.h"

namespace lw::os::windows {

class WindowsSettingsReader final : public SettingsReader {
 public:
  std::unique_ptr<SettingsFile> Open(const std::string& path) override;
};

}  // namespace lw::os::windows
