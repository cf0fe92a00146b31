// The settings check as a unit of the package meets the settings: the superuser who runs the
// check passes what the unit's user, who has none of its rights, is refused.
#pragma once

#include <optional>
#include <string>

#include "check_report.h"
#include "os/system.h"
#include "watch_settings.h"

namespace lw {

// The unit of the package that reads the settings file at path, when the check runs as the
// superuser; nothing otherwise.
std::optional<os::UnitSurroundings> UnitReading(os::Services& services, const std::string& path);

// Warns of what the unit will meet and the caller does not: a settings file its user cannot
// read, a program not on its PATH, a metrics or state file outside the directories it may
// write, a stateFile its --state-file stands over. stateFileGiven: the check was given
// --state-file, as the unit's reload gives its own.
void CheckAsTheUnit(CheckReport& report, os::Services& services, const std::string& path,
                    const os::UnitSurroundings& unit, const WatchSettings& settings,
                    bool stateFileGiven);

}  // namespace lw
