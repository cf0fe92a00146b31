// Linux only: the executable's path from /proc/self/exe, or from the path the kernel was given at
// exec where /proc is missing, and code offsets from the dynamic linker.
#pragma once

#include "os/module.h"

namespace lw::os::linux_os {

// The path given to exec, made absolute against the start directory and resolved; nothing when
// it cannot be.
std::optional<std::string> ResolvedExecutablePath(const char* execPath,
                                                  const std::optional<std::string>& startDirectory);

class LinuxModule final : public Module {
 public:
  std::string_view DirectorySeparators() const override { return "/"; }
  std::optional<std::string> ExecutablePath() override;
  std::uint32_t CodeOffset(const void* address) override;
};

}  // namespace lw::os::linux_os
