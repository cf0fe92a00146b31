// POSIX only: standard error and code offsets within the executable.
#pragma once

#include "../console.h"

namespace lw::os::posix {

class PosixConsole final : public Console {
 public:
  void WriteError(std::string_view text) override;
  std::uint32_t CodeOffset(const void* address) override;
};

}  // namespace lw::os::posix
