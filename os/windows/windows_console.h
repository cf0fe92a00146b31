// Windows only: standard output and error in the OEM code page.
#pragma once

#include "os/console.h"

namespace lw::os::windows {

class WindowsConsole final : public Console {
 public:
  void WriteError(std::string_view text) override;
  void WriteOutput(std::string_view text) override;
  bool TakesSlashHelp() const override { return true; }
};

}  // namespace lw::os::windows
