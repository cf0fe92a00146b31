// The regional settings that the log's timestamp is rendered with.
#pragma once

#include <optional>
#include <string>

namespace lw::os {

enum class LocaleItem {
  kShortDate,            // date picture
  kDateSeparator,        // one character
  kTimeSeparator,        // one character
  kMorningMarker,        // text for hours 0..11
  kAfternoonMarker,      // text for hours 12..23
  kHourLeadingZero,      // "0": no leading zero; other number: leading zero
  kTwentyFourHourClock,  // "0": 12-hour clock; other number: 24-hour clock
  kMarkerBeforeTime,     // "0": marker after the time; other number: before it
};

class LocaleItems {
 public:
  virtual ~LocaleItems() = default;
  // Each request on its own; nothing when it fails.
  virtual std::optional<std::string> Item(LocaleItem item) = 0;
  // month 1..12; nothing when it cannot be fetched.
  virtual std::optional<std::string> MonthName(int month, bool abbreviated) = 0;
  // dayOfWeek 0 = Sunday .. 6; nothing when it cannot be fetched.
  virtual std::optional<std::string> DayName(int dayOfWeek, bool abbreviated) = 0;
};

}  // namespace lw::os
