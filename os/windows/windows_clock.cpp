// Windows only: GetTickCount, Sleep, GetLocalTime and GetSystemTimeAsFileTime.
#include "windows_clock.h"

#include <windows.h>

namespace lw::os::windows {

// Thin wrappers over the Win32 time calls, holding no state between calls.
std::uint32_t WindowsClock::TickCount() {
  // Wraps to 0 after about 49.7 days.
  return GetTickCount();
}

// Without the leading ::, this method would call itself without end.
void WindowsClock::Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

LocalDateTime WindowsClock::LocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalDateTime{now.wYear, now.wMonth,  now.wDay,    now.wDayOfWeek,
                       now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

std::int64_t WindowsClock::UnixTimeMilliseconds() {
  FILETIME now{};
  GetSystemTimeAsFileTime(&now);
  // 100-nanosecond intervals since 1601-01-01; 1970-01-01 is 11644473600 seconds later.
  const std::uint64_t intervals =
      (static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // Made signed before the subtraction, so a time before 1970 comes out negative;
  // 116444736000000000 intervals give 0.
  return static_cast<std::int64_t>(intervals / 10000) - 11644473600000LL;
}

}  // namespace lw::os::windows
