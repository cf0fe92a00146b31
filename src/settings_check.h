// The settings check: the settings read exactly as a start reads them, and what in them would
// keep the watchdog from doing what its user meant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/system.h"
#include "os/system_check.h"

namespace lw {

// The number of edits (insertions, deletions, changes) between two names, without regard to
// ASCII case.
std::size_t EditDistance(std::string_view a, std::string_view b);

// Writes the report to standard output and returns the exit status: 0 when the watchdog would
// start, 1 when the start (or a reload) would be refused. Writes nothing to the log. settingsFile,
// when given, is read instead of the file beside the executable, as --settings asks. Why a reload
// refuses settings whose keys all stand outside the first [main] section (none, or one misspelt, or
// a second one; keys before any section): the reader takes none of them, and the host watched would
// be localhost. Nothing when a key stands in it, or none anywhere.
std::optional<std::string> KeysOutsideMainProblem(const os::SettingsLayout& layout);

// How many of the commonest mistakes the check would find in the settings file at path (an
// unknown key, keys outside the first [main] section, a number that is none or out of its
// range), so that a start can say that there are some: 0 for a clean file; and the gravest of
// them, keys that all stand outside the first [main], said apart.
struct SettingsMistakes {
  int count = 0;
  std::optional<std::string> keysOutsideMain;
};
SettingsMistakes CountSettingsMistakes(os::Services& services, const std::string& path);

// Why settings read again are refused though a start would take them, for the settings file at
// path: a watch keeps its settings rather than fall back to the defaults (localhost) for a file
// that is missing, cannot be read or has no [main] section at that moment, or whose keys all
// stand outside its first [main]. Nothing when the reading may be taken.
std::optional<std::string> ReloadRefusal(os::Services& services, const std::string& path);

// The quiet check, as a reload asks it first: writes only the reasons a start or a reload would
// be refused (the "error:" lines) and returns 1 where there is one, 0 and nothing written
// otherwise. Nothing is looked up and no socket opened.
int CheckRefusals(os::Services& services,
                  const std::optional<std::string>& settingsFile = std::nullopt,
                  const std::optional<std::string>& stateFile = std::nullopt);

// strict: the status is 1 for any warning too, so that the check can gate a deployment; 0 only
// with "no problems". Without it, 1 only for an error (a start or a reload refused).
int CheckSettings(os::Services& services,
                  const std::optional<std::string>& settingsFile = std::nullopt,
                  const std::optional<std::string>& stateFile = std::nullopt, bool strict = false);

}  // namespace lw
