/*
 * Checks how locale answers become a DateTimeFormat and how that format turns a moment into text.
 * FakeLocaleItems supplies the answers, FetchDateTimeFormat composes pictures, separators, markers
 * and names from them, and the small helpers here pass the format on to AppendTimestamp or
 * AppendPicture. The timestamp tests cover date and time joined, the picture tests the rendering
 * rules alone. Each test builds its own locale or format, so their order does not matter.
 */
#include "src/date_time_format.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"

namespace lw {
namespace {

using os::LocalDateTime;
using os::LocaleItem;
using test::FakeLocaleItems;

// 3 July 2024 was a Wednesday.
LocalDateTime At(int hour, int minute, int second, int millisecond = 0, int day = 3) {
  // Weekdays count from Sunday as 0. In July 2024 the weekday equals day % 7: the 3rd gives 3,
  // Wednesday, and the 4th gives 4. Another month would need another offset.
  return LocalDateTime{2024, 7, day, (3 + day - 3) % 7, hour, minute, second, millisecond};
}

std::string Timestamp(const DateTimeFormat& format, const LocalDateTime& moment) {
  std::string out;
  AppendTimestamp(out, format, moment);
  return out;
}

std::string Render(std::string_view picture, const DateTimeFormat& format,
                   const LocalDateTime& moment) {
  std::string out;
  AppendPicture(out, picture, format, moment);
  return out;
}

// Month and day names are left out, as the numeric date picture needs none.
FakeLocaleItems UnitedStates() {
  FakeLocaleItems locale;
  locale.items = {{LocaleItem::kShortDate, "M/d/yyyy"},    {LocaleItem::kDateSeparator, "/"},
                  {LocaleItem::kTimeSeparator, ":"},       {LocaleItem::kMorningMarker, "AM"},
                  {LocaleItem::kAfternoonMarker, "PM"},    {LocaleItem::kHourLeadingZero, "0"},
                  {LocaleItem::kTwentyFourHourClock, "0"}, {LocaleItem::kMarkerBeforeTime, "0"}};
  return locale;
}

TEST(TimestampTest, RendersTheUnitedStatesExamples) {
  FakeLocaleItems locale = UnitedStates();
  const DateTimeFormat format = FetchDateTimeFormat(locale);
  EXPECT_EQ(format.timePicture, "h:mm:ss AMPM");
  EXPECT_EQ(Timestamp(format, At(14, 5, 9, 250)), "7/3/2024 2:05:09 PM");
  // At midnight the time is left out together with the blank before it; the 400 ms do not bring it
  // back.
  EXPECT_EQ(Timestamp(format, At(0, 0, 0, 400, 4)), "7/4/2024");
  EXPECT_EQ(Timestamp(format, At(12, 30, 0, 0, 4)), "7/4/2024 12:30:00 PM");
}

TEST(TimestampTest, EveryRequestFailingGivesTheDefaults) {
  FakeLocaleItems locale;
  const DateTimeFormat format = FetchDateTimeFormat(locale);
  // With no item given, the built-in picture has a two-digit year and the marker is lower case,
  // unlike the United States answers above.
  EXPECT_EQ(Timestamp(format, At(14, 5, 9, 250)), "7/3/24 2:05:09 pm");
}

TEST(TimestampTest, TwentyFourHourClockWithLeadingZero) {
  FakeLocaleItems locale;
  locale.items = {{LocaleItem::kShortDate, "dd.MM.yyyy"},
                  {LocaleItem::kHourLeadingZero, "1"},
                  {LocaleItem::kTwentyFourHourClock, "1"}};
  const DateTimeFormat format = FetchDateTimeFormat(locale);
  // The date's dots are literal characters of its picture, so they appear although no date
  // separator was given; the time's colons are the default separator.
  EXPECT_EQ(Timestamp(format, At(14, 5, 9)), "03.07.2024 14:05:09");
  // The marker's place is asked only on the 12-hour clock.
  EXPECT_EQ(std::count(locale.asked.begin(), locale.asked.end(), LocaleItem::kMarkerBeforeTime), 0);
}

TEST(TimestampTest, OnlyExactMidnightToTheSecondDropsTheTime) {
  // A default-constructed format serves here without any fetch. The cases step just past midnight
  // by a second and by a minute, and hour 0 then reads as 12 am.
  const DateTimeFormat format;
  EXPECT_EQ(Timestamp(format, At(0, 0, 0, 640)), "7/3/24");
  EXPECT_EQ(Timestamp(format, At(0, 0, 1)), "7/3/24 12:00:01 am");
  EXPECT_EQ(Timestamp(format, At(0, 1, 0)), "7/3/24 12:01:00 am");
  EXPECT_EQ(Timestamp(format, At(23, 59, 59, 999)), "7/3/24 11:59:59 pm");  // never rounded up
}

TEST(TimestampTest, IsCutAfter256Characters) {
  DateTimeFormat format;
  // x is no picture letter, so it is copied as it stands. The date alone passes the limit, and
  // nothing of the time 14:05:09 is left in the result.
  format.datePicture = std::string(300, 'x');
  const std::string stamp = Timestamp(format, At(14, 5, 9));
  EXPECT_EQ(stamp, std::string(256, 'x'));

  std::string line = "kept ";
  AppendTimestamp(line, format, At(0, 0, 0));
  // The limit holds for the appended stamp, not for the whole string: the 5 characters already
  // there are kept and not counted.
  EXPECT_EQ(line.size(), 5u + 256u);
}

struct TimePictureCase {
  const char* twentyFour;
  const char* leadingZero;
  const char* markerBefore;  // nullptr: not given
  const char* picture;
};

class TimePictureTest : public ::testing::TestWithParam<TimePictureCase> {};

TEST_P(TimePictureTest, IsComposedFromTheThreeItems) {
  const TimePictureCase& c = GetParam();
  FakeLocaleItems locale;
  locale.items = {{LocaleItem::kTwentyFourHourClock, c.twentyFour},
                  {LocaleItem::kHourLeadingZero, c.leadingZero}};
  if (c.markerBefore) locale.items[LocaleItem::kMarkerBeforeTime] = c.markerBefore;
  EXPECT_EQ(FetchDateTimeFormat(locale).timePicture, c.picture);
}

// Any number other than 0 switches an item on: "2" gives hh or the 24-hour clock, "7" puts the
// marker first. On the 24-hour clock the marker is dropped, so its place has no effect even when
// it is "1".
INSTANTIATE_TEST_SUITE_P(Table, TimePictureTest,
                         ::testing::Values(TimePictureCase{"0", "0", "0", "h:mm:ss AMPM"},
                                           TimePictureCase{"0", "0", "1", "AMPM h:mm:ss"},
                                           TimePictureCase{"0", "2", "0", "hh:mm:ss AMPM"},
                                           TimePictureCase{"0", "1", "7", "AMPM hh:mm:ss"},
                                           TimePictureCase{"1", "0", "1", "h:mm:ss"},
                                           TimePictureCase{"2", "1", "1", "hh:mm:ss"},
                                           // a numeric item that is no number counts as 0
                                           TimePictureCase{"yes", "x1", "+", "h:mm:ss AMPM"}));

struct PictureCase {
  const char* picture;
  LocalDateTime moment;
  const char* expected;
};

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, FollowsTheRenderingRules) {
  DateTimeFormat format;
  // Separators and markers differ from the defaults, so a result shows whether / and : were
  // replaced or copied: d/m/y gives 5-1-09, while the quoted 'd/m' keeps its slash.
  format.dateSeparator = "-";
  format.timeSeparator = ".";
  format.morningMarker = "vorm";
  format.afternoonMarker = "nachm";
  EXPECT_EQ(Render(GetParam().picture, format, GetParam().moment), GetParam().expected)
      << "picture: " << GetParam().picture;
}

// Month 1 and minute 7 differ, so the result tells which of the two an m was taken for.
const LocalDateTime kMorning{2009, 1, 5, 1, 8, 7, 6, 0};  // Monday 5 January 2009, 08:07:06

// One or two m's mean minutes when the nearest letter before them outside quotes is an h, else the
// month: "hh 'x' mm" ends in 07, "hh x mm" in 01. Three m's are the month's name even after an h.
// An unquoted marker anywhere in the picture, even after the h, puts the hour on the 12-hour
// clock: 0 and 12 read 12, and 23 reads 11. Without one, or with the marker quoted, 23 stays 23.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureTest,
    ::testing::Values(
        PictureCase{"d dd ddd dddd", kMorning, "5 05 Mon Monday"},
        PictureCase{"D DD DdD", kMorning, "5 05 Mon"},
        PictureCase{"m mm mmm mmmm", kMorning, "1 01 Jan January"},
        PictureCase{"y yy yyy yyyy", kMorning, "09 09 2009 2009"},
        PictureCase{"h hh s ss", kMorning, "8 08 6 06"},
        PictureCase{"h:m hh:mm", kMorning, "8.7 08.07"},
        PictureCase{"hh 'x' mm", kMorning, "08 x 07"},  // quoted text is skipped over
        PictureCase{"hh x mm", kMorning, "08 x 01"},    // an unquoted letter is nearer
        PictureCase{"h mmm", kMorning, "8 Jan"}, PictureCase{"mm h", kMorning, "01 8"},
        PictureCase{"ss:mm", kMorning, "06.01"},  // after an s, m is the month
        PictureCase{"d/m/y", kMorning, "5-1-09"}, PictureCase{"'d/m' \"h:s\"", kMorning, "d/m h:s"},
        PictureCase{"'unterminated d", kMorning, "unterminated d"},
        PictureCase{"\"it's\"", kMorning, "it's"}, PictureCase{"h AMPM", kMorning, "8 vorm"},
        PictureCase{"ampm h", LocalDateTime{2009, 1, 5, 1, 0, 0, 0, 0}, "vorm 12"},
        PictureCase{"h AmPm", LocalDateTime{2009, 1, 5, 1, 12, 0, 0, 0}, "12 nachm"},
        PictureCase{"h AMPM", LocalDateTime{2009, 1, 5, 1, 23, 0, 0, 0}, "11 nachm"},
        PictureCase{"h", LocalDateTime{2009, 1, 5, 1, 23, 0, 0, 0}, "23"},
        PictureCase{"h 'AMPM'", LocalDateTime{2009, 1, 5, 1, 23, 0, 0, 0}, "23 AMPM"},
        PictureCase{"yyyy", LocalDateTime{987, 1, 5, 1, 0, 0, 0, 0}, "0987"},
        PictureCase{"yy", LocalDateTime{2100, 1, 5, 1, 0, 0, 0, 0}, "00"},
        PictureCase{"tz, g e!", kMorning, "tz, g e!"}));

TEST(FetchDateTimeFormatTest, TakesItemsAsTheyComeAndDefaultsOnlyOnFailure) {
  FakeLocaleItems locale;
  // An empty answer is still an answer, so the date picture, date separator and morning marker
  // stay empty instead of taking their defaults. The afternoon marker is not given at all and
  // falls back to "pm".
  locale.items = {{LocaleItem::kShortDate, ""},
                  {LocaleItem::kDateSeparator, ""},
                  {LocaleItem::kTimeSeparator, "::"},  // longer than one: a failed request
                  {LocaleItem::kMorningMarker, ""}};
  // Names follow another rule than the items: an empty one is replaced too. Each name falls back
  // by itself, so a fetched "februari" stands between the English January and March.
  locale.months = {"", "februari"};
  locale.dayAbbreviations = {"zo"};
  const DateTimeFormat format = FetchDateTimeFormat(locale);
  EXPECT_EQ(format.datePicture, "");
  EXPECT_EQ(format.dateSeparator, "");
  EXPECT_EQ(format.timeSeparator, ":");
  EXPECT_EQ(format.morningMarker, "");
  EXPECT_EQ(format.afternoonMarker, "pm");
  EXPECT_EQ(format.monthNames[0], "January");  // empty: replaced by the English name
  EXPECT_EQ(format.monthNames[1], "februari");
  EXPECT_EQ(format.monthNames[2], "March");  // not fetched
  EXPECT_EQ(format.dayAbbreviations[0], "zo");
  EXPECT_EQ(format.dayAbbreviations[1], "Mon");
}

}  // namespace
}  // namespace lw
