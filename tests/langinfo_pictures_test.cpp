#include "os/linux/langinfo_pictures.h"

#include <gtest/gtest.h>

namespace lw::os::linux_os {
namespace {

struct DateCase {
  const char* format;
  std::optional<std::string> picture;
  std::optional<char> separator;
};

class DatePictureTest : public ::testing::TestWithParam<DateCase> {};

TEST_P(DatePictureTest, MapsTheDateFormat) {
  EXPECT_EQ(DatePictureFromFormat(GetParam().format), GetParam().picture) << GetParam().format;
  EXPECT_EQ(DateSeparatorFromFormat(GetParam().format), GetParam().separator) << GetParam().format;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DatePictureTest,
    ::testing::Values(
        DateCase{"%m/%d/%y", "mm/dd/yy", '/'},  // C
        // the century and the two-digit year: the four-digit year (my_MM, lzh_TW)
        DateCase{"%OC%Oy %b %Od %A", "yyyy mmm dd dddd", std::nullopt},
        DateCase{"%C%y-%m-%d", "yyyy-mm-dd", '-'}, DateCase{"%C-%y", std::nullopt, '-'},
        DateCase{"%m/%d/%Y", "mm/dd/yyyy", '/'},     // en_US
        DateCase{"%d.%m.%Y", "dd.mm.yyyy", '.'},     // de_DE
        DateCase{"%d/%m/%y", "dd/mm/yy", '/'},       // en_GB
        DateCase{"%Y-%m-%d", "yyyy-mm-dd", '-'},     // sv_SE
        DateCase{"%F", "yyyy-mm-dd", std::nullopt},  // no character after it
        DateCase{"%D", "mm/dd/yy", std::nullopt}, DateCase{"%e-%-m-%-d", "d-m-d", '-'},
        DateCase{"%a %b %h %A %B", "ddd mmm mmm dddd mmmm", std::nullopt},
        DateCase{"%d de %B de %Y", "dd 'de' mmmm 'de' yyyy", std::nullopt},
        // ja_JP: a separator of three bytes fails the request; each character stays whole
        DateCase{"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5",
                 "yyyy'\xE5\xB9\xB4'mm'\xE6\x9C\x88'"
                 "dd'\xE6\x97\xA5'",
                 std::nullopt},
        DateCase{"%Oy/%Om/%Od", "yy/mm/dd", '/'},  // fa_IR: alternative digits not rendered
        DateCase{"%d/%m/%Ey", "dd/mm/yy", '/'},    // th_TH: the Gregorian year
        DateCase{"%EY-%Oe", "yyyy-d", '-'}, DateCase{"%d'%m\"%y", "dd\"'\"mm'\"'yy", '\''},
        DateCase{"100%%", "100%", std::nullopt}, DateCase{"%d %m", "dd mm", std::nullopt},
        DateCase{"%EC", std::nullopt, std::nullopt}, DateCase{"%j/%d", std::nullopt, '/'},
        DateCase{"%_d", std::nullopt, std::nullopt}, DateCase{"%d%", std::nullopt, std::nullopt},
        DateCase{"", "", std::nullopt}));

struct TimeCase {
  const char* format;
  const char* amPm;
  std::optional<HourStyle> style;
};

}  // namespace

void PrintTo(const HourStyle& s, std::ostream* out) {
  *out << "{24h " << s.twentyFourHour << ", zero " << s.leadingZero << ", before "
       << s.markerBeforeTime << ", separator " << (s.separator ? *s.separator : '?') << "}";
}

namespace {

class HourStyleTest : public ::testing::TestWithParam<TimeCase> {};

TEST_P(HourStyleTest, MapsTheTimeFormat) {
  EXPECT_EQ(HourStyleFromFormat(GetParam().format, GetParam().amPm), GetParam().style)
      << GetParam().format;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HourStyleTest,
    ::testing::Values(TimeCase{"%H:%M:%S", "", HourStyle{true, true, false, ':'}},
                      TimeCase{"%T", "", HourStyle{true, true, false, ':'}},
                      TimeCase{"%R", "", HourStyle{true, true, false, ':'}},
                      TimeCase{"%r", "%I:%M:%S %p", HourStyle{false, true, false, ':'}},
                      TimeCase{"%l.%M %P", "", HourStyle{false, false, false, '.'}},
                      TimeCase{"%p %I:%M", "", HourStyle{false, true, true, ':'}},
                      TimeCase{"%P%-I:%M", "", HourStyle{false, false, true, ':'}},
                      TimeCase{"%k h %M", "", HourStyle{true, false, false, ' '}},
                      TimeCase{"%-H:%M", "", HourStyle{true, false, false, ':'}},
                      TimeCase{"%H", "", HourStyle{true, true, false, std::nullopt}},
                      TimeCase{"%M:%S", "", std::nullopt}, TimeCase{"", "", std::nullopt},
                      // no 12-hour format: the 24-hour clock, never an hour without a marker
                      TimeCase{"%r", "", HourStyle{true, true, false, ':'}},
                      TimeCase{"%OH:%OM:%OS", "", HourStyle{true, true, false, ':'}},
                      // ja_JP: a separator of three bytes fails the request
                      TimeCase{"%H\xE6\x99\x82%M\xE5\x88\x86%S\xE7\xA7\x92", "",
                               HourStyle{true, true, false, std::nullopt}},
                      TimeCase{"%", "", std::nullopt}));

// An encoding of two-byte characters whose second byte may be an ASCII letter, as in GB18030.
std::size_t TwoByteLength(std::string_view text) {
  return static_cast<unsigned char>(text.front()) >= 0x81 ? std::min<std::size_t>(2, text.size())
                                                          : 1;
}

// %r where the locale has markers but no 12-hour format (gd_GB): the POSIX %r, as date shows it.
TEST(HourStyleTest, AnEmptyTwelveHourFormatWithMarkersIsThePosixOne) {
  EXPECT_EQ(HourStyleFromFormat("%r", "", Utf8CharacterLength, true),
            (HourStyle{false, true, false, ':'}));
  EXPECT_EQ(HourStyleFromFormat("%r", "", Utf8CharacterLength, false),
            (HourStyle{true, true, false, ':'}));
  EXPECT_EQ(HourStyleFromFormat("%H:%M", "", Utf8CharacterLength, true),
            (HourStyle{true, true, false, ':'}));
}

TEST(LegacyEncodingTest, NeverSplitsACharacterOfSeveralBytes) {
  EXPECT_EQ(DatePictureFromFormat("%Y\x81"
                                  "d%m\x82y%d",
                                  TwoByteLength),
            "yyyy'\x81"
            "d'mm'\x82y'dd");
  EXPECT_EQ(DateSeparatorFromFormat("%Y\x81"
                                    "d%m",
                                    TwoByteLength),
            std::nullopt);
  EXPECT_EQ(HourStyleFromFormat("%H\x81:%M", "", TwoByteLength),
            (HourStyle{true, true, false, std::nullopt}));
  EXPECT_EQ(DateSeparatorFromFormat("%d\xB7%m", [](std::string_view) -> std::size_t { return 1; }),
            '\xB7');  // a single-byte encoding's character above 127 is one character
}

}  // namespace
}  // namespace lw::os::linux_os
