// The console's error stream and the facts about the running module that an error report needs.
#pragma once

#include <cstdint>
#include <string_view>

namespace lw::os {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the text to standard error, converted as the system's console expects.
  virtual void WriteError(std::string_view text) = 0;
  // The offset of a code address into the executable file that holds it.
  virtual std::uint32_t CodeOffset(const void* address) = 0;
};

}  // namespace lw::os
