// The clock and the pause: the millisecond tick, wall-clock time and sleeping.
#pragma once

#include <cstdint>

namespace lw::os {

// Local wall-clock time, as the log's timestamp needs it.
struct LocalDateTime {
  int year = 0;
  int month = 0;      // 1..12
  int day = 0;        // 1..31
  int dayOfWeek = 0;  // 0 = Sunday .. 6 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since the system started, wrapping at 2^32.
  virtual std::uint32_t TickCount() = 0;
  // Blocks for the whole length; 0 returns at once.
  virtual void Sleep(std::uint32_t milliseconds) = 0;
  virtual LocalDateTime LocalTime() = 0;
  // Milliseconds since 1970-01-01 00:00 UTC, for what other programs read as a point in time.
  virtual std::int64_t UnixTimeMilliseconds() = 0;
};

}  // namespace lw::os
