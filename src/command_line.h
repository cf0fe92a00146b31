// The command line: the watchdog itself without arguments, or one of a few options.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Unit1.h"
#include "os/system.h"

namespace lw {

// The state file of a service started without --state-file, in its own folder.
inline constexpr char kServiceStateFile[] = "lapsewarden.state";

// Whether the arguments start the program as a service (--service among them).
bool StartsAsService(const std::vector<std::string>& arguments);

// The exit status of an option handled here, or nothing when the watchdog is to run: without
// arguments, and with any that does not start with "-" (ignored, as the program always did).
// --check, --help, --version (and /? on Windows), in any order with --settings FILE and
// --state-file FILE, which set options for the check and the watchdog; any other "-..." is a
// usage error, status 2.
std::optional<int> HandleCommandLine(const std::vector<std::string>& arguments,
                                     os::Services& services, StartOptions& options);

}  // namespace lw
