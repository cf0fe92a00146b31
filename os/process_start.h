// Process creation: starts a command line as a detached process.
#pragma once

#include <cstdint>
#include <string>

namespace lw::os {

class ProcessStart {
 public:
  virtual ~ProcessStart() = default;
  // Starts the command line in a console of its own with the given show mode. True when the
  // process was created. Never waits for it and keeps nothing of it.
  virtual bool StartProcess(const std::string& commandLine, std::uint16_t showMode) = 0;
};

}  // namespace lw::os
