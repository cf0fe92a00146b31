// Linux only: the regional items from the environment's time locale.
#include "linux_locale_items.h"

#include <langinfo.h>

#include <cwchar>

namespace lw::os::linux_os {

namespace {

// Loads a time locale, falling back to the C locale, and answers questions about its regional
// formats as optional strings. The constructor does the parsing once: it reads the raw time and
// date formats through Text, derives the hour style, date picture and date separator from them,
// and keeps these for Item to hand out. Markers, month names and day names are instead read from
// the locale at each call. The character-length rule serves only that parsing, so its own locale
// is freed when the constructor ends.
locale_t LoadTimeLocale(const char* name) {
  locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(0));
  if (locale == static_cast<locale_t>(0)) {
    locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
  }
  return locale;
}

// The encoding's rule for the length of a character, from the LC_CTYPE part of the locale that
// gives LC_TIME, in which the time texts are written.
class CharacterLengthIn {
 public:
  explicit CharacterLengthIn(locale_t timeLocale)
      : ctype_(newlocale(LC_CTYPE_MASK, nl_langinfo_l(_NL_LOCALE_NAME(LC_TIME), timeLocale),
                         static_cast<locale_t>(0))) {}
  CharacterLengthIn(const CharacterLengthIn&) = delete;
  CharacterLengthIn& operator=(const CharacterLengthIn&) = delete;
  ~CharacterLengthIn() {
    if (ctype_ != static_cast<locale_t>(0)) freelocale(ctype_);
  }
  // Returns at least 1 even for a null character or empty text, so a scan that steps by the result
  // moves forward.
  std::size_t operator()(std::string_view text) const {
    if (ctype_ == static_cast<locale_t>(0)) return Utf8CharacterLength(text);
    // mbrlen takes no locale argument and follows the calling thread's, which is therefore swapped
    // in for this one call and put back at once.
    const locale_t previous = uselocale(ctype_);
    std::mbstate_t state{};
    const std::size_t length = mbrlen(text.data(), text.size(), &state);
    uselocale(previous);
    // An invalid or cut byte counts on its own.
    return (length == 0 || length > text.size()) ? 1 : length;
  }

 private:
  locale_t ctype_;
};

// The member pointer picks which bool is reported; without a parsed style the answer is nullopt,
// not "0".
std::optional<std::string> Flag(const std::optional<HourStyle>& style, bool HourStyle::*field) {
  if (!style) return std::nullopt;
  return std::string((*style).*field ? "1" : "0");
}

}  // namespace

LinuxLocaleItems::LinuxLocaleItems() : LinuxLocaleItems("") {}

LinuxLocaleItems::LinuxLocaleItems(const char* name) : locale_(LoadTimeLocale(name)) {
  const CharacterLengthIn characterLength(locale_);
  // The lambda holds a reference to a local object, so it must not be kept beyond this
  // constructor.
  const CharacterLength length = [&](std::string_view text) { return characterLength(text); };
  const bool hasMarkers = !Text(AM_STR).empty() || !Text(PM_STR).empty();
  hourStyle_ = HourStyleFromFormat(Text(T_FMT), Text(T_FMT_AMPM), length, hasMarkers);
  // A 12-hour clock whose markers are both empty would show 00:30 and 12:30 alike.
  if (hourStyle_ && !hourStyle_->twentyFourHour && !hasMarkers) {
    hourStyle_->twentyFourHour = true;
    hourStyle_->leadingZero = true;
  }
  const std::string dateFormat = Text(D_FMT);
  datePicture_ = DatePictureFromFormat(dateFormat, length);
  dateSeparator_ = DateSeparatorFromFormat(dateFormat, length);
}

LinuxLocaleItems::~LinuxLocaleItems() {
  if (locale_ != static_cast<locale_t>(0)) freelocale(locale_);
}

std::string LinuxLocaleItems::Text(nl_item item) const {
  // With no locale object, the text comes from the calling thread's current locale.
  if (locale_ == static_cast<locale_t>(0)) return std::string(nl_langinfo(item));
  return std::string(nl_langinfo_l(item, locale_));
}

std::optional<std::string> LinuxLocaleItems::Item(LocaleItem item) {
  switch (item) {
    case LocaleItem::kShortDate:
      return datePicture_;
    case LocaleItem::kDateSeparator:
      if (dateSeparator_) return std::string(1, *dateSeparator_);
      return std::nullopt;
    case LocaleItem::kTimeSeparator:
      if (hourStyle_ && hourStyle_->separator) return std::string(1, *hourStyle_->separator);
      return std::nullopt;
    case LocaleItem::kMorningMarker:
      // An empty marker is returned as an empty string, not as nullopt.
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
  // Relies on consecutive item constants: month 12 gives MON_1 + 11, which is MON_12.
  return Text((abbreviated ? ABMON_1 : MON_1) + month - 1);
}

std::optional<std::string> LinuxLocaleItems::DayName(int dayOfWeek, bool abbreviated) {
  if (dayOfWeek < 0 || dayOfWeek > 6) return std::nullopt;
  // DAY_1 is Sunday, so 0 means Sunday and 6 Saturday.
  return Text((abbreviated ? ABDAY_1 : DAY_1) + dayOfWeek);
}

}  // namespace lw::os::linux_os
