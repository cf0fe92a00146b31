// Windows only: standard error in the OEM code page and code offsets within the executable.
#pragma once

#include "../console.h"

namespace lw::os::windows {

class WindowsConsole final : public Console {
 public:
  void WriteError(std::string_view text) override;
  std::uint32_t CodeOffset(const void* address) override;
};

}  // namespace lw::os::windows
