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

// A start's outcome: whether the process was created, and when not, why (the system's words:
// "No such file or directory", "Permission denied", "error 2").
struct StartOutcome {
  bool started = false;
  std::string cause;

  static StartOutcome Started() { return {true, {}}; }
  static StartOutcome Failed(std::string why) { return {false, std::move(why)}; }
};

class ProcessStart {
 public:
  virtual ~ProcessStart() = default;
  // Starts the command line in a console of its own with the given show mode, in the monitor's
  // environment with the variables set over it; the monitor's own environment is not changed.
  // Whether the process was created, with the cause when it was not. Never waits for it and
  // keeps nothing of it.
  virtual StartOutcome StartProcess(const std::string& commandLine, std::uint16_t showMode,
                                    const EnvironmentVariables& variables) = 0;
};

}  // namespace lw::os
