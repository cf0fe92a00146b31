// Windows only: standard error in the OEM code page.
#pragma once

#include "os/console.h"

namespace lw::os::windows {

class WindowsConsole final : public Console {
 public:
  void WriteError(std::string_view text) override;
};

}  // namespace lw::os::windows
