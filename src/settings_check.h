// The settings check: the settings read exactly as a start reads them, and what in them would
// keep the watchdog from doing what its user meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/system.h"

namespace lw {

// The number of edits (insertions, deletions, changes) between two names, without regard to
// ASCII case.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Writes the report to standard output and returns the exit status: 0 when the watchdog would
// start, 1 when the start would be refused. Writes nothing to the log. settingsFile, when
// given, is read instead of the file beside the executable, as --settings asks.
// How many of the commonest mistakes the check would warn of in the settings file at path (an
// unknown key, keys outside a [main] section, a number that is none or out of range), so that a
// start can say that there are some; 0 for a clean file.
int CountSettingsMistakes(os::Services& services, const std::string& path);

// The quiet check, as a reload asks it first: writes only the reasons a start would be refused
// (the "error:" lines) and returns 1 where there is one, 0 and nothing written otherwise. Nothing
// is looked up and no socket opened.
int CheckRefusals(os::Services& services,
                  const std::optional<std::string>& settingsFile = std::nullopt,
                  const std::optional<std::string>& stateFile = std::nullopt);

int CheckSettings(os::Services& services,
                  const std::optional<std::string>& settingsFile = std::nullopt,
                  const std::optional<std::string>& stateFile = std::nullopt);

}  // namespace lw
