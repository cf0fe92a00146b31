// Telling the service manager how the watch goes: ready once the start line is written, and
// after every probe and every cycle a status line and a keep-alive.
#pragma once

#include <cstdint>
#include <string>

#include "os/service_manager.h"
#include "watch_loop.h"
#include "watch_settings.h"

namespace lw {

// The keep-alive timeout the watchdog asks for: twice the longest cycle the settings allow (the
// longer pause, the echo's wait, the beeps, and a margin for the resolver and the launcher).
std::uint64_t WatchdogTimeoutMicroseconds(const WatchSettings& settings);

// One line for a person, as `systemctl status` shows it: when the host last answered, with the
// last round trip where one was measured, or how long it is silent; elapsed: the milliseconds
// since the last answer (the state's own, as the last line said it, where not given).
std::string StatusLine(const WatchSettings& settings, const WatchState& state,
                       std::int32_t elapsed);
std::string StatusLine(const WatchSettings& settings, const WatchState& state);

class ServiceNotifier final : public CycleObserver {
 public:
  ServiceNotifier(os::ServiceManager& manager, const WatchSettings& settings)
      : manager_(manager), settings_(settings) {}
  // READY=1, then the keep-alive timeout raised where the manager set one.
  void Started();
  // STATUS= and, with a keep-alive timeout, WATCHDOG=1; nothing without a manager. After every
  // cycle, and as soon as a probe's result is known, so that the status is there before the
  // first pause ends.
  void CycleDone(const WatchState& state) override;
  void ProbeDone(const WatchState& state, std::int32_t silentMilliseconds) override;

 private:
  void Tell(const WatchState& state, std::int32_t elapsed);

  os::ServiceManager& manager_;
  const WatchSettings& settings_;
};

}  // namespace lw
