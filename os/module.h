// The running module: where its executable lies and where its code sits within that file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lw::os {

class Module {
 public:
  virtual ~Module() = default;
  // The characters that end a directory in a path of this system.
  virtual std::string_view DirectorySeparators() const = 0;
  // The full path of the running executable, or nothing when it cannot be read.
  virtual std::optional<std::string> ExecutablePath() = 0;
  // The offset of a code address into the executable file that holds it.
  virtual std::uint32_t CodeOffset(const void* address) = 0;
};

}  // namespace lw::os
