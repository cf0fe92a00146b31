// Linux only: turns the C library's strftime formats of a locale into the date picture and the
// time items that the log's timestamp is rendered with.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw::os::linux_os {

// The date picture for a D_FMT text; nothing when it holds a conversion without counterpart.
std::optional<std::string> DatePictureFromFormat(std::string_view dateFormat);

// The first character after a conversion that is neither letter, digit nor blank.
std::optional<char> DateSeparatorFromFormat(std::string_view dateFormat);

struct HourStyle {
  bool twentyFourHour = false;
  bool leadingZero = false;
  bool markerBeforeTime = false;
  std::optional<char> separator;  // the character right after the hour conversion

  bool operator==(const HourStyle&) const = default;
};

// The hour's style in a T_FMT text (%r standing for amPmFormat); nothing without an hour.
std::optional<HourStyle> HourStyleFromFormat(std::string_view timeFormat,
                                             std::string_view amPmFormat);

}  // namespace lw::os::linux_os
