// Linux only: turns the C library's strftime formats of a locale into the date picture and the
// time items that the log's timestamp is rendered with.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lw::os::linux_os {

// The length in bytes of the character that text starts with, in the locale's encoding.
using CharacterLength = std::function<std::size_t(std::string_view text)>;
// The rule of UTF-8, the encoding of the usual locales.
std::size_t Utf8CharacterLength(std::string_view text);

// The date picture for a D_FMT text; nothing when it holds a conversion without counterpart.
// The E and O modifiers stand for their plain conversion; the century directly followed by the
// two-digit year stands for the four-digit year.
std::optional<std::string> DatePictureFromFormat(
    std::string_view dateFormat, const CharacterLength& characterLength = Utf8CharacterLength);

// The first character after a conversion that is neither letter, digit nor blank; nothing when
// there is none or it is more than one byte.
std::optional<char> DateSeparatorFromFormat(
    std::string_view dateFormat, const CharacterLength& characterLength = Utf8CharacterLength);

struct HourStyle {
  bool twentyFourHour = false;
  bool leadingZero = false;
  bool markerBeforeTime = false;
  std::optional<char> separator;  // the one-byte character right after the hour conversion

  bool operator==(const HourStyle&) const = default;
};

// The hour's style in a T_FMT text; nothing without an hour. %r stands for amPmFormat; when
// that is empty, for "%I:%M:%S %p" in a locale with markers and for the 24-hour clock in one
// without.
std::optional<HourStyle> HourStyleFromFormat(
    std::string_view timeFormat, std::string_view amPmFormat,
    const CharacterLength& characterLength = Utf8CharacterLength, bool localeHasMarkers = false);

}  // namespace lw::os::linux_os
