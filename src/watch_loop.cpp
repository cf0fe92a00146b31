#include "watch_loop.h"

#include <exception>
#include <string>

namespace lw {

void RunWatchCycle(const WatchSettings& settings, WatchServices& services,
                   std::uint32_t& lastGoodTick) {
  std::int32_t wait;
  if (services.prober.ProbeHost(settings.host)) {
    services.log.WriteLogLine("Ping " + settings.host + " successful");
    lastGoodTick = services.clock.TickCount();
    wait = settings.normalPingInterval;
  } else {
    services.log.WriteLogLine("Could not ping " + settings.host + " :-(");
    wait = settings.failurePingInterval;
  }

  // Negative pauses are refused at start.
  services.clock.Sleep(static_cast<std::uint32_t>(wait));

  const std::int32_t elapsed = TicksBetween(lastGoodTick, services.clock.TickCount());
  services.log.WriteLogLine("Last good ping was " + std::to_string(elapsed) + " ms ago");

  if (elapsed > settings.alertInterval) {
    services.log.WriteLogLine("No ping for " + std::to_string(elapsed) + "ms");
    SoundAlarm(settings.beepLength, services.beeper, services.clock);
    if (!settings.runProgram.empty()) {
      const bool started = services.launcher.LaunchProgram(settings.runProgram, kShowHidden);
      services.log.WriteLogLine((started ? "Launched " : "Error running ") + settings.runProgram);
    }
  }
}

void SoundAlarm(std::int32_t count, os::Beeper& beeper, os::Clock& clock) {
  for (std::int32_t i = 0; i < count; ++i) {
    beeper.Beep();
    clock.Sleep(kBeepGapMilliseconds);
  }
}

std::int32_t TicksBetween(std::uint32_t from, std::uint32_t to) {
  return static_cast<std::int32_t>(to - from);
}

void RunWatchLoop(const WatchSettings& settings, WatchServices& services) {
  std::uint32_t lastGoodTick = services.clock.TickCount();
  for (;;) {
    try {
      RunWatchCycle(settings, services, lastGoodTick);
    } catch (const std::exception& error) {
      // The program's own errors and the standard library's alike; a failure of this write
      // leaves the loop and ends the program.
      services.log.WriteLogLine(std::string("Exception: ") + error.what());
    }
  }
}

}  // namespace lw
