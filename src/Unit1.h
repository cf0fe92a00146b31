// The monitor: start-up, settings, the event log, the watch loop and the alarm program.
#pragma once

#include "os/system.h"

namespace lw {

// Reads the regional settings and the settings file, writes the start line and runs the watch
// loop. Never returns: it ends only when an error escapes.
[[noreturn]] void RunMonitor(os::Services& services);

}  // namespace lw
