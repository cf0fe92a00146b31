// Linux only: the regional items from the environment's time locale.
#include "linux_locale_items.h"

#include <langinfo.h>

namespace lw::os::linux_os {

namespace {

locale_t LoadTimeLocale(const char* name) {
  locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  return locale;
}

std::optional<std::string> Flag(const std::optional<HourStyle>& style, bool HourStyle::*field) {
  if (!style) return std::nullopt;
  return std::string((*style).*field ? "1" : "0");
}

}  // namespace

LinuxLocaleItems::LinuxLocaleItems() : LinuxLocaleItems("") {}

LinuxLocaleItems::LinuxLocaleItems(const char* name) : locale_(LoadTimeLocale(name)) {
  hourStyle_ = HourStyleFromFormat(Text(T_FMT), Text(T_FMT_AMPM));
}

LinuxLocaleItems::~LinuxLocaleItems() {
  if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
}

std::string LinuxLocaleItems::Text(nl_item item) const {
  if (locale_ == static_cast<locale_t>(0)) return std::string(nl_langinfo(item));
  return std::string(nl_langinfo_l(item, locale_));
}

std::optional<std::string> LinuxLocaleItems::Item(LocaleItem item) {
  switch (item) {
    case LocaleItem::kShortDate:
      return DatePictureFromFormat(Text(D_FMT));
    case LocaleItem::kDateSeparator:
      if (const auto separator = DateSeparatorFromFormat(Text(D_FMT))) {
        return std::string(1, *separator);
      }
      return std::nullopt;
    case LocaleItem::kTimeSeparator:
      if (hourStyle_ && hourStyle_->separator) return std::string(1, *hourStyle_->separator);
      return std::nullopt;
    case LocaleItem::kMorningMarker:
      return Text(AM_STR);
    case LocaleItem::kAfternoonMarker:
      return Text(PM_STR);
    case LocaleItem::kHourLeadingZero:
      return Flag(hourStyle_, &HourStyle::leadingZero);
    case LocaleItem::kTwentyFourHourClock:
      return Flag(hourStyle_, &HourStyle::twentyFourHour);
    case LocaleItem::kMarkerBeforeTime:
      return Flag(hourStyle_, &HourStyle::markerBeforeTime);
  }
  return std::nullopt;
}

std::optional<std::string> LinuxLocaleItems::MonthName(int month, bool abbreviated) {
  if (month < 1 || month > 12) return std::nullopt;
  return Text((abbreviated ? ABMON_1 : MON_1) + month - 1);
}

std::optional<std::string> LinuxLocaleItems::DayName(int dayOfWeek, bool abbreviated) {
  if (dayOfWeek < 0 || dayOfWeek > 6) return std::nullopt;
  return Text((abbreviated ? ABDAY_1 : DAY_1) + dayOfWeek);
}

}  // namespace lw::os::linux_os
