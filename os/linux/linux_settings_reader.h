// Linux only: INI texts read from the file.
#pragma once

#include "os/settings_reader.h"

namespace lw::os::linux_os {

class LinuxSettingsReader final : public SettingsReader {
 public:
  std::string ReadText(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& defaultText) override;
};

}  // namespace lw::os::linux_os
