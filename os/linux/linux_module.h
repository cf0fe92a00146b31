// Linux only: the executable's path from /proc/self/exe and code offsets from the dynamic linker.
#pragma once

#include "os/module.h"

namespace lw::os::linux_os {

class LinuxModule final : public Module {
 public:
  std::string_view DirectorySeparators() const override { return "/"; }
  std::optional<std::string> ExecutablePath() override;
  std::uint32_t CodeOffset(const void* address) override;
};

}  // namespace lw::os::linux_os
