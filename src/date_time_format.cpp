/*
 * Gathers the regional pieces of a timestamp and renders moments with them. FetchDateTimeFormat
 * asks the locale once and leaves a plain DateTimeFormat, which rendering only reads.
 * AppendTimestamp puts the date and time pictures through AppendPicture, which walks a picture
 * from left to right: quoted text is copied, markers, separators and runs of specifier letters are
 * replaced, and the rest passes through. The walk remembers the last letter met, because an "m"
 * stands for the month or the minutes depending on what came before it.
 */
#include "date_time_format.h"
#include "common/ascii_case.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace lw {

namespace {

constexpr std::array<const char*, 12> kEnglishMonths = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
constexpr std::array<const char*, 12> kEnglishMonthAbbreviations = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::array<const char*, 7> kEnglishDays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                     "Thursday", "Friday", "Saturday"};
constexpr std::array<const char*, 7> kEnglishDayAbbreviations = {"Sun", "Mon", "Tue", "Wed",
                                                                 "Thu", "Fri", "Sat"};

// Has to stay in lower case: MarkerAt lowers only the picture's side, so that "AMPM" and "AmPm"
// match too.
constexpr std::string_view kMarker = "ampm";

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsQuote(char c) {
  return c == '\'' || c == '"';
}

// Needs i to be within the picture, since the unsigned subtraction would wrap beyond its end.
bool MarkerAt(std::string_view picture, std::size_t i) {
  if (picture.size() - i < kMarker.size()) return false;
  for (std::size_t k = 0; k < kMarker.size(); ++k) {
    if (LowerAscii(picture[i + k]) != kMarker[k]) return false;
  }
  return true;
}

// The text between the mark at i and its closing mark, which may be missing.
struct QuotedText {
  // A view into the picture, valid only as long as the picture's characters are.
  std::string_view text;
  std::size_t end;  // the index after the closing mark
};

// Only the same kind of mark closes, so "o'clock" in double quotes keeps its apostrophe. Without a
// closing mark the text runs to the end of the picture, and end is its size, which stops the
// callers' loops.
QuotedText QuoteAt(std::string_view picture, std::size_t i) {
  const std::size_t close = picture.find(picture[i], i + 1);
  if (close == std::string_view::npos) return {picture.substr(i + 1), picture.size()};
  return {picture.substr(i + 1, close - i - 1), close + 1};
}

// Steps over quoted text, so a quoted "ampm" does not switch the hours to the 12-hour clock.
bool HoldsMarker(std::string_view picture) {
  for (std::size_t i = 0; i < picture.size();) {
    if (IsQuote(picture[i])) {
      i = QuoteAt(picture, i).end;
    } else if (MarkerAt(picture, i)) {
      return true;
    } else {
      ++i;
    }
  }
  return false;
}

// The minimum pads with zeros and never cuts: 5 with two digits gives "05", 2024 with two gives
// "2024".
void AppendNumber(std::string& out, int value, int minimumDigits) {
  char digits[16];
  const auto result = std::to_chars(std::begin(digits), std::end(digits), value);
  const int length = static_cast<int>(result.ptr - digits);
  if (length < minimumDigits) out.append(static_cast<std::size_t>(minimumDigits - length), '0');
  out.append(digits, result.ptr);
}

// Hours 0 and 12 both give 12, and 13 gives 1.
int TwelveHour(int hour) {
  const int h = hour % 12;
  return h == 0 ? 12 : h;
}

// The locale counts months from 1 and days from 0 (Sunday), while the arrays start at 0, hence the
// index + 1 for months alone. A name that is missing or empty takes the English one at the same
// place, so a partly answered locale gives a mixed but complete list.
template <std::size_t N>
void FetchNames(std::array<std::string, N>& names, const std::array<const char*, N>& english,
                os::LocaleItems& locale, bool months, bool abbreviated) {
  for (std::size_t i = 0; i < N; ++i) {
    const int index = static_cast<int>(i);
    std::optional<std::string> name =
        months ? locale.MonthName(index + 1, abbreviated) : locale.DayName(index, abbreviated);
    names[i] = (name && !name->empty()) ? std::move(*name) : std::string(english[i]);
  }
}

// A numeric item: a decimal integer; a text that is no number counts as 0.
int NumericItem(const std::optional<std::string>& text) {
  if (!text) return 0;
  int value = 0;
  const char* end = text->data() + text->size();
  const auto result = std::from_chars(text->data(), end, value);
  // The whole text must be consumed: "1" gives 1, but "1x" and " 1" give 0, as does a number too
  // large for int.
  return (result.ec == std::errc() && result.ptr == end) ? value : 0;
}

// A separator is one character; a longer one counts as a failed request.
std::string SeparatorItem(std::optional<std::string> text, const char* fallback) {
  // An empty text passes the test, so a locale can do without a separator; the fallback is for a
  // failed request or a longer text.
  return (text && text->size() <= 1) ? std::move(*text) : std::string(fallback);
}

}  // namespace

DateTimeFormat::DateTimeFormat() {
  std::copy(kEnglishMonths.begin(), kEnglishMonths.end(), monthNames.begin());
  std::copy(kEnglishMonthAbbreviations.begin(), kEnglishMonthAbbreviations.end(),
            monthAbbreviations.begin());
  std::copy(kEnglishDays.begin(), kEnglishDays.end(), dayNames.begin());
  std::copy(kEnglishDayAbbreviations.begin(), kEnglishDayAbbreviations.end(),
            dayAbbreviations.begin());
}

// The marker's place is ignored on the 24-hour clock. A 12-hour clock without leading zero and
// with the marker first gives "AMPM h:mm:ss".
std::string ComposeTimePicture(bool twentyFourHour, bool hourLeadingZero, bool markerBeforeTime) {
  std::string picture = hourLeadingZero ? "hh:mm:ss" : "h:mm:ss";
  if (twentyFourHour) return picture;
  return markerBeforeTime ? "AMPM " + picture : picture + " AMPM";
}

DateTimeFormat FetchDateTimeFormat(os::LocaleItems& locale) {
  using os::LocaleItem;
  DateTimeFormat format;
  // A failed request leaves the member's default from the constructor. An empty answer is still an
  // answer and replaces it, unlike an empty month or day name.
  if (auto picture = locale.Item(LocaleItem::kShortDate)) format.datePicture = std::move(*picture);
  format.dateSeparator = SeparatorItem(locale.Item(LocaleItem::kDateSeparator), "/");
  format.timeSeparator = SeparatorItem(locale.Item(LocaleItem::kTimeSeparator), ":");
  if (auto marker = locale.Item(LocaleItem::kMorningMarker)) {
    format.morningMarker = std::move(*marker);
  }
  if (auto marker = locale.Item(LocaleItem::kAfternoonMarker)) {
    format.afternoonMarker = std::move(*marker);
  }
  const bool leadingZero = NumericItem(locale.Item(LocaleItem::kHourLeadingZero)) != 0;
  const bool twentyFour = NumericItem(locale.Item(LocaleItem::kTwentyFourHourClock)) != 0;
  // The marker's place matters only on the 12-hour clock and is asked only there.
  const bool markerBefore =
      !twentyFour && NumericItem(locale.Item(LocaleItem::kMarkerBeforeTime)) != 0;
  format.timePicture = ComposeTimePicture(twentyFour, leadingZero, markerBefore);

  FetchNames(format.monthNames, kEnglishMonths, locale, true, false);
  FetchNames(format.monthAbbreviations, kEnglishMonthAbbreviations, locale, true, true);
  FetchNames(format.dayNames, kEnglishDays, locale, false, false);
  FetchNames(format.dayAbbreviations, kEnglishDayAbbreviations, locale, false, true);
  return format;
}

namespace {

bool IsSpecifierLetter(char letter) {
  return letter == 'd' || letter == 'm' || letter == 'y' || letter == 'h' || letter == 's';
}

// One specifier: a run of the same letter, in lower case. lastLetter is the nearest letter
// before it outside quoted text; twelveHour tells whether the picture holds the marker.
void AppendSpecifier(std::string& out, char letter, std::size_t run, char lastLetter,
                     bool twelveHour, const DateTimeFormat& format,
                     const os::LocalDateTime& moment) {
  // A longer run of h or s counts as two: "hhh" is written like "hh".
  const int width = run >= 2 ? 2 : 1;
  switch (letter) {
    case 'd':
      if (run <= 2) {
        AppendNumber(out, moment.day, width);
      } else {
        const auto& names = run == 3 ? format.dayAbbreviations : format.dayNames;
        // The remainder keeps the index inside the seven names, so a 7 would give Sunday again.
        out += names[static_cast<std::size_t>(moment.dayOfWeek % 7)];
      }
      break;
    case 'm':
      if (run <= 2) {
        // Minutes only when the nearest letter before is an h: in "h:mm" the run is the minute, in
        // "d/mm" the month.
        AppendNumber(out, lastLetter == 'h' ? moment.minute : moment.month, width);
      } else {
        const auto& names = run == 3 ? format.monthAbbreviations : format.monthNames;
        // Shifts the month from 1-based to 0-based without going below zero: January gives 12 % 12
        // = 0, December 23 % 12 = 11.
        out += names[static_cast<std::size_t>((moment.month + 11) % 12)];
      }
      break;
    case 'y':
      // One or two letters give the year within its century, padded, so 2005 becomes "05"; three
      // or more give at least four digits.
      AppendNumber(out, run <= 2 ? moment.year % 100 : moment.year, run <= 2 ? 2 : 4);
      break;
    case 'h':
      AppendNumber(out, twelveHour ? TwelveHour(moment.hour) : moment.hour, width);
      break;
    default:  // 's'
      AppendNumber(out, moment.second, width);
      break;
  }
}

}  // namespace

void AppendPicture(std::string& out, std::string_view picture, const DateTimeFormat& format,
                   const os::LocalDateTime& moment) {
  // Looked up for the whole picture beforehand, because the marker may stand after the hour it
  // affects, as in "h:mm:ss AMPM", where 15:04:05 becomes "3:04:05 pm".
  const bool twelveHour = HoldsMarker(picture);
  char lastLetter = 0;  // the nearest letter so far outside quoted text, in lower case
  std::size_t i = 0;
  while (i < picture.size()) {
    const char c = picture[i];
    if (IsQuote(c)) {
      const QuotedText quoted = QuoteAt(picture, i);
      out.append(quoted.text);
      i = quoted.end;
      continue;
    }
    // Tested before the specifiers; otherwise the two m's of "AMPM" would be rendered as months.
    if (MarkerAt(picture, i)) {
      out += moment.hour < 12 ? format.morningMarker : format.afternoonMarker;
      // The marker ends in an m, and that is the letter remembered: in "h AMPM mm" the last run is
      // therefore the month, not the minute.
      lastLetter = 'm';
      i += kMarker.size();
      continue;
    }
    const char letter = LowerAscii(c);
    if (IsSpecifierLetter(letter)) {
      std::size_t run = 1;
      while (i + run < picture.size() && LowerAscii(picture[i + run]) == letter) ++run;
      // The run is counted without regard to case, so "Mm" is one run of two. lastLetter still
      // holds the letter before the run here and is updated only afterwards.
      AppendSpecifier(out, letter, run, lastLetter, twelveHour, format, moment);
      lastLetter = letter;
      i += run;
      continue;
    }
    if (c == '/') {
      out += format.dateSeparator;
    } else if (c == ':') {
      out += format.timeSeparator;
    } else {
      out += c;
      // A plain letter comes between h and m, so "hxmm" ends in the month; separators, blanks and
      // quoted text leave lastLetter alone, which is why "h:mm" works.
      if (IsLetter(c)) lastLetter = letter;
    }
    ++i;
  }
}

void AppendTimestamp(std::string& out, const DateTimeFormat& format,
                     const os::LocalDateTime& moment) {
  // The text may already hold something, so the length limit counts from here and never cuts what
  // came before.
  const std::size_t start = out.size();
  AppendPicture(out, format.datePicture, format, moment);
  if (moment.hour != 0 || moment.minute != 0 || moment.second != 0) {
    out += ' ';
    AppendPicture(out, format.timePicture, format, moment);
  }
  if (out.size() - start > kMaxTimestampLength) out.resize(start + kMaxTimestampLength);
}

}  // namespace lw
