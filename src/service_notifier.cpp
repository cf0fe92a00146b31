#include "service_notifier.h"

#include <algorithm>

#include "ping.h"

namespace lw {

namespace {

// The resolver may take its time (with one silent name server, about 20 s a cycle for a name
// found nowhere) and the launcher a moment more: the timeout is twice a cycle with this
// margin, so 15 s more covers both.
constexpr std::uint64_t kMarginMilliseconds = 15000;

}  // namespace

std::uint64_t WatchdogTimeoutMicroseconds(const WatchSettings& settings) {
  const auto pause = static_cast<std::uint64_t>(
      std::max({settings.normalPingInterval, settings.failurePingInterval, std::int32_t{0}}));
  const auto beeps = static_cast<std::uint64_t>(std::max(settings.beepLength, std::int32_t{0})) *
                     kBeepGapMilliseconds;
  const auto echo = static_cast<std::uint64_t>(std::max(settings.probeTimeout, std::int32_t{0}));
  const std::uint64_t cycle = pause + echo + beeps + kMarginMilliseconds;
  return 2 * cycle * 1000;
}

namespace {

// The link's verdict after the rest, while it is degraded; once the window holds any probe (a
// restart restores the verdict before the window fills again), the figure that crosses its
// threshold: the round trip where only it does, the loss otherwise.
std::string WithVerdict(std::string line, const WatchSettings& settings, const WatchState& state) {
  if (!state.link.degraded) return line;
  line += ", degraded";
  if (state.link.window.Count() == 0) return line;
  const LinkFigures figures = JudgeWindow(settings, state.link.window);
  const bool byLoss = figures.degraded && !figures.byLatency;
  if (figures.byLatency && !byLoss && figures.roundTripMicroseconds) {
    return line + ": " + MillisecondsText(*figures.roundTripMicroseconds) +
           " ms average round trip";
  }
  return line + ": " + std::to_string(figures.lossPercent) + "% loss";
}

std::string HostLine(const WatchSettings& settings, const WatchState& state, std::int32_t elapsed) {
  if (!state.outage.open) {
    std::string line =
        WatchedName(settings) + " answered " + std::to_string(elapsed / 1000) + " s ago";
    if (const std::optional<std::uint32_t> roundTrip = state.counts.lastRoundTripMicroseconds) {
      const std::string fraction = std::to_string(*roundTrip % 1000);
      line += " (round trip " + std::to_string(*roundTrip / 1000) + "." +
              std::string(3 - fraction.size(), '0') + fraction + " ms)";
    }
    if (state.Phase() == WatchPhase::kRecoveryHeld && state.outage.held->steadySince) {
      const std::int64_t left =
          settings.recoveryHoldDown - (state.timeline.now - *state.outage.held->steadySince);
      line += ", recovery held " + std::to_string((std::max<std::int64_t>(left, 0) + 999) / 1000) +
              " s more";
    }
    return line;
  }
  // The outage as the programs see it: with a held recovery, its alarms before this silence too.
  std::string line = WatchedName(settings) + " silent for " + std::to_string(elapsed) + " ms";
  if (state.outage.ProgramAlarmCount() > 0)
    line += ": alarm " + std::to_string(state.outage.ProgramAlarmCount());
  return line;
}

}  // namespace

std::string StatusLine(const WatchSettings& settings, const WatchState& state,
                       std::int32_t elapsed) {
  return WithVerdict(HostLine(settings, state, elapsed), settings, state);
}

std::string StatusLine(const WatchSettings& settings, const WatchState& state) {
  return StatusLine(settings, state, state.elapsed);
}

void ServiceNotifier::Started() {
  if (!manager_.Listening()) return;
  manager_.Notify("READY=1");
  if (manager_.WatchdogMicroseconds() == 0) return;
  // Only ever raised: a longer timeout set for the unit stands.
  const std::uint64_t timeout =
      std::max(manager_.WatchdogMicroseconds(), WatchdogTimeoutMicroseconds(settings_));
  manager_.Notify("WATCHDOG_USEC=" + std::to_string(timeout));
}

void ServiceNotifier::CycleDone(const WatchState& state) {
  Tell(state, state.elapsed);
}

void ServiceNotifier::ProbeDone(const WatchState& state, std::int32_t silentMilliseconds) {
  Tell(state, silentMilliseconds);
}

void ServiceNotifier::Tell(const WatchState& state, std::int32_t elapsed) {
  if (!manager_.Listening()) return;
  std::string message = "STATUS=" + StatusLine(settings_, state, elapsed);
  if (manager_.WatchdogMicroseconds() != 0) message += "\nWATCHDOG=1";
  manager_.Notify(message);
}

}  // namespace lw
