// POSIX only: the tick from CLOCK_BOOTTIME, pauses with nanosleep, local time from localtime_r.
#pragma once

#include "../clock.h"

namespace lw::os::posix {

class PosixClock final : public Clock {
 public:
  PosixClock();
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  LocalDateTime LocalTime() override;
};

}  // namespace lw::os::posix
