// Linux only: the environment of a started program, the monitor's own with variables set over it.
#pragma once

#include <string>
#include <vector>

#include "os/process_start.h"

namespace lw::os::linux_os {

// Every "name=value" entry of parent (a null-terminated list, as environ) whose name is not
// set by variables, then the variables in their order. The service manager's NOTIFY_SOCKET,
// WATCHDOG_USEC and WATCHDOG_PID are left out.
std::vector<std::string> ChildEnvironment(const char* const* parent,
                                          const EnvironmentVariables& variables);

}  // namespace lw::os::linux_os
