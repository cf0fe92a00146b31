// The monitor: start-up, settings, the event log, the watch loop and the alarm program.
#pragma once

#include <optional>
#include <string>

#include "os/system.h"

namespace lw {

// Reads the regional settings and the settings file (settingsFile when one is named, else the
// one beside the executable), writes the start line and runs the watch loop. Never returns: it
// ends only when an error escapes.
[[noreturn]] void RunMonitor(os::Services& services,
                             const std::optional<std::string>& settingsFile = std::nullopt);

}  // namespace lw
