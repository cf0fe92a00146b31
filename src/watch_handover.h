// What a reload hands the next watch: the watch it ended, and what becomes of its outage, its
// verdict and its metrics file under the settings read again.
#pragma once

#include <optional>
#include <string>

#include "os/clock.h"
#include "os/console.h"
#include "os/file_replacer.h"
#include "os/settings_reader.h"
#include "watch_loop.h"
#include "watch_settings.h"

namespace lw {

// A watch as a reload ended it, and the host and metrics file it was of.
struct EndedWatch {
  std::string host;
  std::string metricsFile;
  WatchState state;
};

// A metrics file the settings read again gave up is removed, where it is still the one this
// process wrote: left, its last figures would be exported for ever. A state file given up is
// left as it is (a later start may be given it again); this process never reads it again.
void GiveUpMetricsFile(os::FileReplacer& files, const WatchSettings& settings,
                       const std::optional<EndedWatch>& ended);

// The state the watch begins with: at the first start an outage kept in the state file; after
// a reload the ended watch whole (its outage, hold, window and verdict) when it watched the same
// host, and nothing kept when not (the state file is this process's own by then, and may hold
// the other host's outage), which is said on the console with what ends with it.
std::optional<WatchState> BeginningState(os::SettingsReader& reader, os::Clock& clock,
                                         os::Console& console, const WatchSettings& settings,
                                         const std::optional<EndedWatch>& ended);

}  // namespace lw
