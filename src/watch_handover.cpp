/*
 * Settles what carries over when a watch begins: which old metrics file goes, and which state the
 * next watch starts from. An empty ended means a first start, where nothing is removed and only
 * the state file can supply a state.
 */
#include "watch_handover.h"

#include "printable_text.h"
#include "state_file.h"

namespace lw {

void GiveUpMetricsFile(os::FileReplacer& files, const WatchSettings& settings,
                       const std::optional<EndedWatch>& ended) {
  if (!ended || ended->metricsFile.empty() || ended->metricsFile == settings.metricsFile) return;
  // Different spellings can name one file, such as "m.prom" and "./m.prom"; removing the old name
  // would then delete the file still in use.
  if (!settings.metricsFile.empty() && files.SameFile(ended->metricsFile, settings.metricsFile)) {
    return;
  }
  files.RemoveReplaced(ended->metricsFile);
}

namespace {

// What ends with a watch of another host, as the console says it: ", in an outage," and the
// like, or nothing.
std::string WhatEnds(const WatchState& state) {
  switch (state.Phase()) {
    case WatchPhase::kRecoveryHeld:
      return ", its recovery held,";
    // An open outage counts even before its first alarm.
    case WatchPhase::kAlarmed:
    case WatchPhase::kSilent:
      return ", in an outage,";
    case WatchPhase::kAnswering:
      break;
  }
  return "";
}

}  // namespace

std::optional<WatchState> BeginningState(os::SettingsReader& reader, os::Clock& clock,
                                         os::Console& console, const WatchSettings& settings,
                                         const std::optional<EndedWatch>& ended) {
  if (!ended) {
    if (settings.stateFile.empty()) return std::nullopt;
    return RestoreOutage(reader, settings.stateFile, settings.host, clock, console);
  }
  // The timeline travels with the state, so a silence 40 s long at the reload goes on from 40 s,
  // not zero. Hosts are compared as text.
  if (ended->host == settings.host) return ended->state;
  const std::string now = PrintableText(settings.host);
  const std::string before = PrintableText(ended->host);
  console.WriteError("lapsewarden: the settings read again watch " + now + " instead of " + before +
                     "; the watch of " + before + WhatEnds(ended->state) + " ends and " + now +
                     " is watched afresh\n");
  return std::nullopt;
}

}  // namespace lw
