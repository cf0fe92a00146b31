// The endless watch loop that judges the host's reachability and raises the alarm.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "watch_services.h"
#include "watch_settings.h"

namespace lw {

inline constexpr std::uint32_t kBeepGapMilliseconds = 10;

// Beeps count times, kBeepGapMilliseconds apart; nothing for a count of 0 or less.
void SoundAlarm(std::int32_t count, os::Beeper& beeper, os::Clock& clock);

// Elapsed milliseconds from one tick to a later one, across the wrap of the tick at 2^32.
std::int32_t TicksBetween(std::uint32_t from, std::uint32_t to);

// The round trips of answered probes, counted into the buckets of a histogram.
struct RoundTrips {
  // The buckets' upper bounds in microseconds: 0.1 ms to 1 s; the last bucket is unbounded.
  static constexpr std::array<std::uint32_t, 13> kBounds = {
      100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000};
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

// What the loop keeps from one cycle to the next. An outage begins with the first unanswered
// probe after an answered one (or at start) and ends with the next answered probe.
struct WatchState {
  std::uint32_t lastGoodTick = 0;  // the tick of the last answered probe, or of the start
  bool inOutage = false;
  std::int32_t alarmCount = 0;         // alarm cycles of this outage so far
  bool programStarted = false;         // runProgram started in this outage
  std::uint32_t programStartTick = 0;  // the tick of that start
  std::int32_t programStartsInOutage = 0;
  std::int32_t elapsed = 0;  // what the last "Last good ping was" line showed

  // Counted since the start, for those who watch the watchdog.
  bool lastProbeAnswered = false;
  std::optional<std::uint32_t> lastRoundTripMicroseconds;  // of the last answered probe
  RoundTrips roundTrips;
  std::uint64_t probesAnswered = 0;
  std::uint64_t probesUnanswered = 0;
  std::uint64_t alarmCycles = 0;
  ProgramStarts alarmProgramStarts;
  ProgramStarts recoveryProgramStarts;
};

// Told after every cycle, whether it ran whole or an error cut it short; and, where it wants,
// as soon as a probe's result is logged, before the pause, with the milliseconds since the
// last answer at that moment.
class CycleObserver {
 public:
  virtual ~CycleObserver() = default;
  virtual void CycleDone(const WatchState& state) = 0;
  virtual void ProbeDone(const WatchState& /*state*/, std::int32_t /*silentMilliseconds*/) {}
};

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

// Runs cycle after cycle, starting from restored (an outage kept across a restart) when there
// is one. Without until it never returns: it ends only when an error escapes it; with it, it
// returns the state after the first cycle at whose end until() says so.
WatchState RunWatchLoop(const WatchSettings& settings, WatchServices& services,
                        CycleObserver* observer = nullptr,
                        const std::optional<WatchState>& restored = std::nullopt,
                        const std::function<bool()>& until = {});

}  // namespace lw
