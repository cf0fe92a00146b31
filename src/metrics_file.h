// The watch's metrics in the Prometheus text format, written after every probe (and after the
// pause of a silent cycle) to the file a monitoring system's collector reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "os/console.h"
#include "os/file_replacer.h"
#include "replaced_file.h"
#include "watch_loop.h"
#include "watch_settings.h"

namespace lw {

// A label value as the format wants it: backslash, double quote and line feed escaped, and
// each ill-formed part of UTF-8 (Latin-1 text, say) replaced by U+FFFD.
std::string EscapeLabelValue(std::string_view value);

// Whole milliseconds as seconds with three decimals: 1500 gives "1.500".
std::string MillisecondsAsSeconds(std::int64_t milliseconds);

// Microseconds as seconds with six decimals: 250 gives "0.000250".
std::string MicrosecondsAsSeconds(std::uint64_t microseconds);

// What the file holds after a cycle: the state's counts and round trips, the milliseconds since
// the last answered probe (or since the start, before the first), the start and the last answer
// as Unix time, and the milliseconds spent in outages since the start.
std::string MetricsText(const WatchSettings& settings, const WatchState& state,
                        std::int64_t sinceAnswerMilliseconds, std::int64_t startUnixMilliseconds,
                        std::int64_t lastAnswerUnixMilliseconds,
                        std::int64_t silentSinceStartMilliseconds = 0);

class MetricsWriter final : public ReplacedFileWriter {
 public:
  // The samples are labelled with the settings' host and watch as they stand: UTF-8, or each
  // ill-formed part shown as U+FFFD. The start time is the watchdog's, as Unix time, which a
  // reload keeps; without it, taken here.
  MetricsWriter(WatchSettings settings, os::Clock& clock, os::FileReplacer& files,
                os::Console& console, std::optional<std::int64_t> startUnixMilliseconds = {});
  // Replaces the file as soon as the probe's outcome is known, before the pause, and again
  // after the pause where it changed the figures (the silence of an outage, an alarm cycle), so
  // that a scrape never sees a figure older than the probe that decided it. A failure is said
  // once on standard error, until a write succeeds again, and never ends the cycle.

 private:
  std::optional<std::string> TextAfterProbe(const WatchState& state,
                                            std::int32_t silentMilliseconds) override;
  std::optional<std::string> TextAfterCycle(const WatchState& state, bool failing) override;
  std::string Text(const WatchState& state, std::int64_t sinceAnswer) const;

  const WatchSettings settings_;
  os::Clock& clock_;
  std::int64_t startUnixMilliseconds_;
  bool probeWritten_ = false;  // this cycle's probe is in the file
};

}  // namespace lw
