// The regional date and time format of the log's timestamps, and its rendering.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "os/clock.h"
#include "os/locale_items.h"

namespace lw {

struct DateTimeFormat {
  std::string datePicture = "m/d/yy";
  std::string timePicture = "h:mm:ss AMPM";
  std::string dateSeparator = "/";
  std::string timeSeparator = ":";
  std::string morningMarker = "am";
  std::string afternoonMarker = "pm";
  std::array<std::string, 12> monthNames;  // January first
  std::array<std::string, 12> monthAbbreviations;
  std::array<std::string, 7> dayNames;  // Sunday first
  std::array<std::string, 7> dayAbbreviations;

  DateTimeFormat();  // the English names
};

// The time picture built from the clock kind, the hour's leading zero and the marker's place.
std::string ComposeTimePicture(bool twentyFourHour, bool hourLeadingZero, bool markerBeforeTime);

// Fetches every item once; an item whose request fails takes its default.
DateTimeFormat FetchDateTimeFormat(os::LocaleItems& locale);

// Appends the moment rendered with the picture.
void AppendPicture(std::string& out, std::string_view picture, const DateTimeFormat& format,
                   const os::LocalDateTime& moment);

inline constexpr std::size_t kMaxTimestampLength = 256;

// Appends the date, and unless the moment is exactly midnight to the second, one blank and the
// time; at most kMaxTimestampLength characters.
void AppendTimestamp(std::string& out, const DateTimeFormat& format,
                     const os::LocalDateTime& moment);

}  // namespace lw
