// The console's error stream.
#pragma once

#include <string_view>

namespace lw::os {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the text to standard error, converted as the system's console expects.
  virtual void WriteError(std::string_view text) = 0;
};

}  // namespace lw::os
