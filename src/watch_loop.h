// The endless watch loop that judges the host's reachability and raises the alarm.
#pragma once

#include <cstdint>

#include "watch_services.h"
#include "watch_settings.h"

namespace lw {

inline constexpr std::uint32_t kBeepGapMilliseconds = 10;

// Beeps count times, kBeepGapMilliseconds apart; nothing for a count of 0 or less.
void SoundAlarm(std::int32_t count, os::Beeper& beeper, os::Clock& clock);

// Elapsed milliseconds from one tick to a later one, across the wrap of the tick at 2^32.
std::int32_t TicksBetween(std::uint32_t from, std::uint32_t to);

// One cycle: probe, log, pause, and the alarm while the host has been silent too long.
// lastGoodTick is the tick of the last answered probe, and is updated here.
void RunWatchCycle(const WatchSettings& settings, WatchServices& services,
                   std::uint32_t& lastGoodTick);

// Never returns: it ends only when an error escapes it.
[[noreturn]] void RunWatchLoop(const WatchSettings& settings, WatchServices& services);

}  // namespace lw
