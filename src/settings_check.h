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
int CheckSettings(os::Services& services,
                  const std::optional<std::string>& settingsFile = std::nullopt,
                  const std::optional<std::string>& stateFile = std::nullopt);

}  // namespace lw
