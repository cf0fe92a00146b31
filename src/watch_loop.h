// The endless watch loop that judges the host's reachability and raises the alarm.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "probe_window.h"
#include "watch_services.h"
#include "watch_settings.h"

namespace lw {

inline constexpr std::uint32_t kBeepGapMilliseconds = 10;

// Beeps count times, kBeepGapMilliseconds apart; nothing for a count of 0 or less, and no more
// after a beep that had nowhere to sound.
void SoundAlarm(std::int32_t count, os::Beeper& beeper, os::Clock& clock);

// The round trips of answered probes, counted into the buckets of a histogram.
struct RoundTrips {
  // The buckets' upper bounds in microseconds: 10 µs (a loopback or a LAN answers in tens of
  // microseconds) to 1 s; the last bucket is unbounded.
  static constexpr std::array<std::uint32_t, 16> kBounds = {
      10,   25,    50,    100,   250,    500,    1000,   2500,
      5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000};
  std::array<std::uint64_t, kBounds.size()> atMost{};  // per bound, not cumulative
  std::uint64_t count = 0;
  std::uint64_t sumMicroseconds = 0;

  void Add(std::uint32_t microseconds) {
    for (std::size_t i = 0; i < kBounds.size(); ++i) {
      if (microseconds <= kBounds[i]) {
        ++atMost[i];
        break;
      }
    }
    ++count;
    sumMicroseconds += microseconds;
  }
};

// How often a program was started, and how often its start failed.
struct ProgramStarts {
  std::uint64_t started = 0;
  std::uint64_t failed = 0;
};

// The loop's own millisecond count: the tick with its wraps at 2^32 unrolled, read at least once
// a cycle (a cycle is far shorter than 2^32 ms), so that no span the watch measures can turn
// short or negative however long it grows.
struct Timeline {
  std::uint32_t lastTick = 0;  // the tick at the last reading
  std::int64_t now = 0;        // the count at that reading

  // The count at tick, a tick not earlier than the last reading; nothing is changed.
  std::int64_t At(std::uint32_t tick) const {
    return now + static_cast<std::uint32_t>(tick - lastTick);
  }
  std::int64_t Advance(std::uint32_t tick) {
    now = At(tick);
    lastTick = tick;
    return now;
  }
};

// A span in milliseconds as the described signed 32-bit "elapsed": a longer one saturates at
// INT32_MAX, above every alert interval, and none is negative.
std::int32_t SaturatedMilliseconds(std::int64_t milliseconds);

// One more, stopping at INT32_MAX rather than wrapping.
inline void SaturatingIncrement(std::int32_t& count) {
  if (count < INT32_MAX) ++count;
}

// One target's probes since the start, in a watch of several targets.
struct TargetTally {
  std::string host;
  bool lastAnswered = false;  // the last cycle's probe
  std::uint64_t answered = 0;
  std::uint64_t unanswered = 0;
  RoundTrips roundTrips;
};

// What the watch counts from its start on, for those who watch the watchdog: the metrics.
struct WatchCounts {
  bool lastProbeAnswered = false;
  std::optional<std::uint32_t> lastRoundTripMicroseconds;  // of the last answered probe
  RoundTrips roundTrips;
  std::uint64_t probesAnswered = 0;
  std::uint64_t probesUnanswered = 0;
  std::uint64_t alarmCycles = 0;
  // The silence of the outages ended since the start, from the last answer before each (or the
  // start) to the answer that ended it, in milliseconds; WatchState::SilenceSinceStart adds the
  // one going on.
  std::int64_t endedSilenceMilliseconds = 0;
  ProgramStarts alarmProgramStarts;
  ProgramStarts recoveryProgramStarts;
  ProgramStarts degradedProgramStarts;
};

// The link's verdict over its most recent probes, and whether they made it degraded.
struct LinkVerdict {
  ProbeWindow window;
  bool degraded = false;
  // Judgements in a row, of a full window, that call for the other verdict: it changes once
  // VerdictHoldJudgements of them agree, so that a loss near a threshold does not flap.
  std::int32_t verdictRun = 0;
};

// Where a watch stands. An outage whose alarm was raised stays alarmed for the programs through
// a held recovery's silences; a held recovery is the host answering while the recovery program
// waits for recoveryHoldDown of steady answers.
enum class WatchPhase { kAnswering, kSilent, kAlarmed, kRecoveryHeld };

// An outage with alarms whose recovery waits for recoveryHoldDown of answers: for the programs
// it goes on through the host's answers and any silence until the hold is over.
struct HeldRecovery {
  std::int64_t lastAnswerBefore = 0;        // on the timeline: the last answer before it began
  std::int32_t alarmCount = 0;              // its alarm cycles before the present silence, if any
  std::optional<std::int64_t> steadySince;  // the first answer of the present steady run
};

// The outage's course. An outage begins with the first unanswered probe after an answered one
// (or at start), or with an alarm raised after an answered probe (a pause that overran), and
// ends with the next answered probe.
struct OutageCourse {
  std::int64_t lastAnswer = 0;       // on the timeline: the last answered probe, or the start
  bool open = false;                 // an outage is going on
  std::int32_t alarmCount = 0;       // alarm cycles of this outage so far
  std::int32_t programStarts = 0;    // runProgram's starts in this outage (saturating)
  std::int64_t programStart = 0;     // on the timeline: the last of them
  std::optional<HeldRecovery> held;  // with recoveryHoldDown: the recovery that waits

  // The outage as the programs see it: with a held recovery, from its first silence on.
  std::int32_t ProgramAlarmCount() const;
  std::int64_t ProgramLastAnswer() const { return held ? held->lastAnswerBefore : lastAnswer; }
  bool ProgramStarted() const { return programStarts > 0; }
};

// What the loop keeps from one cycle to the next: the outage's course, the counts since the
// start, each target's, and the link's verdict, each a value of its own.
struct WatchState {
  Timeline timeline;
  OutageCourse outage;
  // Counted since the start, for those who watch the watchdog.
  WatchCounts counts;
  // With moreHosts, each target's own, in the settings' order; empty for host alone. The
  // counts above are then the cycles', by whether hostsNeeded targets answered.
  std::vector<TargetTally> targets;
  // The link's verdict, while lossAlarmPercent or latencyAlarm is set.
  LinkVerdict link;
  std::int32_t elapsed = 0;  // what the last "Last good ping was" line showed

  // Milliseconds since the last answer at tick (not before the timeline's last reading).
  std::int64_t SilentAt(std::uint32_t tick) const { return timeline.At(tick) - outage.lastAnswer; }
  // Milliseconds spent in outages since the start, the one going on counted to tick.
  std::int64_t SilenceSinceStart(std::uint32_t tick) const {
    if (!outage.open) return counts.endedSilenceMilliseconds;
    return counts.endedSilenceMilliseconds + timeline.At(tick) -
           std::max<std::int64_t>(outage.lastAnswer, 0);
  }
  // Where the watch stands, as every reader tells it: the log's lines, the journal, the
  // metrics, the status and the state file.
  WatchPhase Phase() const;
};

// The loss and average round trip of a full window, as the verdict judges them and the lines,
// the programs and the status say them.
struct LinkFigures {
  std::int32_t lossPercent = 0;                        // whole percent, rounded down
  std::optional<std::uint64_t> roundTripMicroseconds;  // the answered probes' average
  bool degraded = false;                               // at or past a threshold
  bool byLatency = false;                              // the round trip crossed, not the loss
  // Below three quarters of every threshold set: what a degraded link must show to be restored.
  bool clear = true;
};
LinkFigures JudgeWindow(const WatchSettings& settings, const ProbeWindow& window);

// How many judgements in a row must agree before the verdict changes: two windows' worth. At a
// steady loss below the threshold a window of 20 reads above it now and then; two windows of
// agreement keep that from becoming a verdict.
inline constexpr std::int32_t kVerdictHoldWindows = 2;
std::int32_t VerdictHoldJudgements(const WatchSettings& settings);

// Microseconds as milliseconds with up to three decimals: 12500 gives "12.5", 51 "0.051".
std::string MillisecondsText(std::uint64_t microseconds);

// The state a watch begins with when nothing is carried over: no outage, the start taken as
// the last answer, at tick.
WatchState FreshWatchState(std::uint32_t tick);

// Told after every cycle, whether it ran whole or an error cut it short; and, where it wants,
// as soon as a probe's result is logged, before the pause, with the milliseconds since the
// last answer at that moment.
class CycleObserver {
 public:
  virtual ~CycleObserver() = default;
  virtual void CycleDone(const WatchState& state) = 0;
  virtual void ProbeDone(const WatchState& /*state*/, std::int32_t /*silentMilliseconds*/) {}
};

// The watch's name in the status and the link's lines: host, or "host and 2 more".
std::string WatchedName(const WatchSettings& settings);

// One cycle: probe, log, pause, and the alarm while the host has been silent too long; the
// recovery program when the host answers after an outage with alarms. Updates the state and
// tells observer, when there is one, of the probe before the pause.
void RunWatchCycle(const WatchSettings& settings, WatchServices& services, WatchState& state,
                   CycleObserver* observer = nullptr);

// Tells each of several observers, in order.
class CycleObserverList final : public CycleObserver {
 public:
  void Add(CycleObserver& observer) { observers_.push_back(&observer); }
  void CycleDone(const WatchState& state) override {
    for (CycleObserver* observer : observers_) observer->CycleDone(state);
  }
  void ProbeDone(const WatchState& state, std::int32_t silentMilliseconds) override {
    for (CycleObserver* observer : observers_) observer->ProbeDone(state, silentMilliseconds);
  }

 private:
  std::vector<CycleObserver*> observers_;
};

// Runs cycle after cycle, starting from restored (an outage kept across a restart, or the watch
// carried across a reload) when there is one. It returns the state after the first cycle at whose
// end the services' requests ask for a stop or a reload; without requests it never returns, and
// ends only when an error escapes it.
WatchState RunWatchLoop(const WatchSettings& settings, WatchServices& services,
                        CycleObserver* observer = nullptr,
                        const std::optional<WatchState>& restored = std::nullopt);

}  // namespace lw
