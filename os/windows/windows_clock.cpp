// Windows only: GetTickCount, Sleep and GetLocalTime.
#include "windows_clock.h"

#include <windows.h>

namespace lw::os::windows {

std::uint32_t WindowsClock::TickCount() {
  return GetTickCount();
}

void WindowsClock::Sleep(std::uint32_t milliseconds) {
  ::Sleep(milliseconds);
}

LocalDateTime WindowsClock::LocalTime() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return LocalDateTime{now.wYear, now.wMonth,  now.wDay,    now.wDayOfWeek,
                       now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

}  // namespace lw::os::windows
