// Linux only: INI texts from a settings file read once into memory.
#pragma once

#include "os/settings_reader.h"

namespace lw::os::linux_os {

class LinuxSettingsReader final : public SettingsReader {
 public:
  // Reads the whole file once; every key is then found in that one buffer.
  std::unique_ptr<SettingsFile> Open(const std::string& path) override;
  std::string RealPath(const std::string& path) override;
};

}  // namespace lw::os::linux_os
