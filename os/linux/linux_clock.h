// Linux only: the tick from CLOCK_BOOTTIME, sleeps with nanosleep, local time from localtime_r,
// Unix time from CLOCK_REALTIME.
#pragma once

#include "os/clock.h"

namespace lw::os::linux_os {

class LinuxClock final : public Clock {
 public:
  LinuxClock();
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  LocalDateTime LocalTime() override;
  std::int64_t UnixTimeMilliseconds() override;
};

}  // namespace lw::os::linux_os
