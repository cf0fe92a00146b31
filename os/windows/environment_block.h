// Windows only: the environment block of a started program, the monitor's own with variables
// set over it.
#pragma once

#include <string>

#include "os/process_start.h"

namespace lw::os::windows {

// A block as CreateProcessA takes it: "name=value" entries, each ended by NUL, sorted by name
// without regard to case, and one more NUL. parent is the monitor's block in the same form;
// its entries whose name a variable sets (compared without regard to case, as Windows names
// are) are left out.
std::string EnvironmentBlock(const char* parent, const EnvironmentVariables& variables);

}  // namespace lw::os::windows
