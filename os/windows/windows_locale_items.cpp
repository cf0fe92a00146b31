// Windows only: the regional settings of the thread's locale through GetLocaleInfoA.
#include "windows_locale_items.h"

#include <windows.h>

namespace lw::os::windows {

namespace {

// One request; the user's own changes to the regional settings count.
std::optional<std::string> Request(LCTYPE type, int bufferSize = 256) {
  std::string text(static_cast<std::size_t>(bufferSize), '\0');
  const int length = GetLocaleInfoA(GetThreadLocale(), type, text.data(), bufferSize);
  if (length <= 0) return std::nullopt;
  text.resize(static_cast<std::size_t>(length - 1));  // without the terminating zero
  return text;
}

}  // namespace

std::optional<std::string> WindowsLocaleItems::Item(LocaleItem item) {
  switch (item) {
    case LocaleItem::kShortDate:
      return Request(LOCALE_SSHORTDATE);
    case LocaleItem::kDateSeparator:
      return Request(LOCALE_SDATE, 2);  // one character: a longer one fails
    case LocaleItem::kTimeSeparator:
      return Request(LOCALE_STIME, 2);
    case LocaleItem::kMorningMarker:
      return Request(LOCALE_S1159);
    case LocaleItem::kAfternoonMarker:
      return Request(LOCALE_S2359);
    case LocaleItem::kHourLeadingZero:
      return Request(LOCALE_ITLZERO);
    case LocaleItem::kTwentyFourHourClock:
      return Request(LOCALE_ITIME);
    case LocaleItem::kMarkerBeforeTime:
      return Request(LOCALE_ITIMEMARKPOSN);
  }
  return std::nullopt;
}

std::optional<std::string> WindowsLocaleItems::MonthName(int month, bool abbreviated) {
  if (month < 1 || month > 12) return std::nullopt;
  const LCTYPE first = abbreviated ? LOCALE_SABBREVMONTHNAME1 : LOCALE_SMONTHNAME1;
  return Request(first + static_cast<LCTYPE>(month - 1));
}

std::optional<std::string> WindowsLocaleItems::DayName(int dayOfWeek, bool abbreviated) {
  if (dayOfWeek < 0 || dayOfWeek > 6) return std::nullopt;
  // The locale's day names start with Monday.
  const LCTYPE first = abbreviated ? LOCALE_SABBREVDAYNAME1 : LOCALE_SDAYNAME1;
  return Request(first + static_cast<LCTYPE>((dayOfWeek + 6) % 7));
}

}  // namespace lw::os::windows
