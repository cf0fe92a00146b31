// Linux only: the tick from CLOCK_BOOTTIME, sleeps with nanosleep, local time from localtime_r,
// Unix time from CLOCK_REALTIME.
#include "linux_clock.h"

#include <cerrno>
#include <ctime>

namespace lw::os::linux_os {

LinuxClock::LinuxClock() {
  tzset();
}

std::uint32_t LinuxClock::TickCount() {
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  // Time asleep counts; the millisecond count wraps at 2^32 like a 32-bit tick.
  const auto milliseconds = static_cast<unsigned long long>(now.tv_sec) * 1000ull +
                            static_cast<unsigned long long>(now.tv_nsec) / 1000000ull;
  return static_cast<std::uint32_t>(milliseconds);
}

void LinuxClock::Sleep(std::uint32_t milliseconds) {
  // A pause of 0 is no pause: no system call, which would cost as much as the rest of a cycle.
  if (milliseconds == 0) return;
  timespec left{static_cast<time_t>(milliseconds / 1000),
                static_cast<long>(milliseconds % 1000) * 1000000L};
  // A signal that interrupts the pause does not shorten it.
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

LocalDateTime LinuxClock::LocalTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  localtime_r(&now.tv_sec, &local);
  LocalDateTime moment;
  moment.year = local.tm_year + 1900;
  moment.month = local.tm_mon + 1;
  moment.day = local.tm_mday;
  moment.dayOfWeek = local.tm_wday;
  moment.hour = local.tm_hour;
  moment.minute = local.tm_min;
  moment.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second is no new minute
  moment.millisecond = static_cast<int>(now.tv_nsec / 1000000L);
  return moment;
}

std::int64_t LinuxClock::UnixTimeMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

}  // namespace lw::os::linux_os
