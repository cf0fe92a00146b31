// Windows only: GetTickCount, Sleep, GetLocalTime and GetSystemTimeAsFileTime.
#pragma once

#include "os/clock.h"

namespace lw::os::windows {

class WindowsClock final : public Clock {
 public:
  std::uint32_t TickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
  // A service's STOP or PARAMCHANGE ends it early.
  LocalDateTime LocalTime() override;
  std::int64_t UnixTimeMilliseconds() override;
};

}  // namespace lw::os::windows
