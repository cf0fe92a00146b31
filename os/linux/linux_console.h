// Linux only: standard output and error.
#pragma once

#include "os/console.h"

namespace lw::os::linux_os {

class LinuxConsole final : public Console {
 public:
  void WriteError(std::string_view text) override;
  void WriteOutput(std::string_view text) override;
  bool TakesSlashHelp() const override { return false; }
};

}  // namespace lw::os::linux_os
