// Process creation: starts a command line as a detached process.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lw::os {

// Variables set in a started program's environment over the monitor's own, as name and value.
using EnvironmentVariables = std::vector<std::pair<std::string, std::string>>;

class ProcessStart {
 public:
  virtual ~ProcessStart() = default;
  // Starts the command line in a console of its own with the given show mode, in the monitor's
  // environment with the variables set over it; the monitor's own environment is not changed.
  // True when the process was created. Never waits for it and keeps nothing of it.
  virtual bool StartProcess(const std::string& commandLine, std::uint16_t showMode,
                            const EnvironmentVariables& variables) = 0;
};

}  // namespace lw::os
