// The console's output and error streams.
#pragma once

#include <string_view>

namespace lw::os {

class Console {
 public:
  virtual ~Console() = default;
  // Writes the text to standard error, converted as the system's console expects.
  virtual void WriteError(std::string_view text) = 0;
  // Writes the text to standard output, which only the command-line options use.
  virtual void WriteOutput(std::string_view text) = 0;
  // Whether this system's users ask a program for help with "/?" as well as "--help".
  virtual bool TakesSlashHelp() const = 0;
};

}  // namespace lw::os
