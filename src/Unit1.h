// The monitor: the start and the reload. The settings are read (and refused or taken), then one
// watch runs after another, each until a reload is asked for, the outage carried between them.
#pragma once

#include <optional>
#include <string>

#include "os/system.h"

namespace lw {

// What the command line may name for a start (and for the check): the settings file to read
// instead of the one beside the executable, and a state file that stands over the settings'.
struct StartOptions {
  std::optional<std::string> settingsFile;
  std::optional<std::string> stateFile;
  bool service = false;  // --service: started by the service manager, as a Windows service
};

// Reads the regional settings and the settings file (the one named, else the one beside the
// executable), writes the start line and runs the watch loop. Returns only when the service
// manager asks the watch to end (a Windows service's stop), after the cycle in progress;
// otherwise it ends only when an error escapes.
void RunMonitor(os::Services& services, const StartOptions& options = {});

}  // namespace lw
