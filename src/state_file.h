// An outage kept across a restart: the state file, written after every cycle that changed what
// it holds, and read at start, so that a restart or an upgrade during an outage neither loses
// the recovery program's start nor starts the alarm program once more than it would have.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/clock.h"
#include "os/console.h"
#include "os/file_replacer.h"
#include "os/settings_reader.h"
#include "replaced_file.h"
#include "watch_loop.h"
#include "watch_settings.h"

namespace lw {

inline constexpr char kStateSection[] = "state";
// What a state file may hold at most: its text is about 200 bytes; a larger one is not ours.
inline constexpr std::size_t kMaxStateFileBytes = 4096;

// What the file holds: the host it is about, the last answer as Unix time, whether an outage is
// open (from its first unanswered probe on) and whether its alarm was raised, its alarm cycles
// and the alarm program's starts in it, and the last of those as Unix time (0: none). A file of
// an earlier version has no outageOpen: its outage is open where its alarm was raised.
struct KeptOutage {
  std::string host;
  std::int64_t lastAnswerUnixMilliseconds = 0;
  bool outageOpen = false;
  bool alarmRaised = false;
  std::int32_t alarmCycles = 0;
  std::int32_t programStarts = 0;
  std::int64_t programStartUnixMilliseconds = 0;
  // The link judged degraded (linkDegraded=1, written only then): a restart starts no second
  // degraded program, and the restored one once the refilled window says so.
  bool linkDegraded = false;
  // A recovery held (recoveryHeld=1, written only then, with the outage open and its alarm
  // raised): the host's last answer (lastAnsweredAt; lastAnswer stays the one before the
  // outage) and, while it answers, the first answer of its steady run (steadySince), so that a
  // restart ends the hold when it would have ended and measures the next silence from the last
  // answer.
  bool recoveryHeld = false;
  std::int64_t lastAnsweredUnixMilliseconds = 0;
  std::optional<std::int64_t> steadySinceUnixMilliseconds;
  bool operator==(const KeptOutage&) const = default;
};

// The file's text: a [state] section of key=value lines, as an INI reader reads it.
std::string StateText(const KeptOutage& kept);

// The watch's state at start from the state file at path, when it names this host and an open
// outage or a degraded link; nothing otherwise. A file that may not be believed (the reader says
// why: another user's, larger than kMaxStateFileBytes, ...), cannot be read, is malformed, names
// another host or lies in the future is ignored, with one line on standard error.
std::optional<WatchState> RestoreOutage(os::SettingsReader& reader, const std::string& path,
                                        const std::string& host, os::Clock& clock,
                                        os::Console& console);

class StateWriter final : public ReplacedFileWriter {
 public:
  StateWriter(const WatchSettings& settings, os::Clock& clock, os::FileReplacer& files,
              os::Console& console);
  // Replaces the file at once, as a watch begins: a file about another host, or an outage that
  // is no longer this watch's, cannot be restored by a later start.
  void Begin(const WatchState& state);

 private:
  // Due as soon as the outage's course or the verdict changed: after the probe, before the
  // pause, when the answer ended an outage or the verdict changed, so that a restart within the
  // pause does not start the recovery or degraded program again; after the pause, when an
  // alarm was raised (its program has started by then), or when the last write failed. A
  // failure is said once on standard error, until a write succeeds again.
  std::optional<std::string> TextAfterProbe(const WatchState& state,
                                            std::int32_t silentMilliseconds) override;
  std::optional<std::string> TextAfterCycle(const WatchState& state, bool failing) override;
  std::string Text(const WatchState& state, const KeptOutage& course) const;

  const WatchSettings& settings_;
  os::Clock& clock_;
  std::optional<KeptOutage> given_;  // as last given to be written, times left out
};

}  // namespace lw
