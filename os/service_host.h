// Running as a service that the system's service manager starts, controls and stops (the
// Windows service control manager): on Linux systemd runs the program as it is.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace lw::os {

class ServiceHost {
 public:
  virtual ~ServiceHost() = default;
  // Runs work as the service this process was started for: connected to the service manager at
  // once, reported starting, and reported stopped when work returns, with its exit status (0:
  // stopped as asked; another: failed, with that status as the service's own code). Returns
  // that status; nothing, with the reason in problem, where no service manager started this
  // process as a service.
  virtual std::optional<int> RunAsService(const std::function<int()>& work,
                                          std::string& problem) = 0;

  // Creates the service name that runs this program with --service (and --settings, the file
  // made absolute, where one is given), started automatically and again after a failure, and
  // its events' source. What was done, in one line, or the reason it was not.
  struct Outcome {
    bool done = false;
    std::string said;
  };
  virtual Outcome Install(const std::string& name,
                          const std::optional<std::string>& settingsFile) = 0;
  // Stops the service name (waiting until it has stopped) and deletes it and its events' source.
  virtual Outcome Remove(const std::string& name) = 0;
};

}  // namespace lw::os
