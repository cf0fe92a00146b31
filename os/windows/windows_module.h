// Windows only: the executable's path from GetModuleFileNameA and code offsets within it.
#pragma once

#include "os/module.h"

namespace lw::os::windows {

class WindowsModule final : public Module {
 public:
  std::string_view DirectorySeparators() const override { return "\\:"; }
  std::optional<std::string> ExecutablePath() override;
  std::uint32_t CodeOffset(const void* address) override;
};

}  // namespace lw::os::windows
