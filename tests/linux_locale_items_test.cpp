#include "os/linux/linux_locale_items.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cwchar>
#include <filesystem>

#include "src/date_time_format.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

// 3 July 2024, a Wednesday, at 14:05:09.
const LocalDateTime kMoment{2024, 7, 3, 3, 14, 5, 9, 250};

std::string TimestampIn(const char* locale, const LocalDateTime& moment = kMoment) {
  LinuxLocaleItems items(locale);
  const DateTimeFormat format = FetchDateTimeFormat(items);
  std::string out;
  AppendTimestamp(out, format, moment);
  return out;
}

TEST(LinuxLocaleItemsTest, TheCLocale) {
  EXPECT_EQ(TimestampIn("C"), "07/03/24 14:05:09");
  EXPECT_EQ(TimestampIn("POSIX"), "07/03/24 14:05:09");
  EXPECT_EQ(TimestampIn("C", LocalDateTime{2024, 7, 3, 3, 0, 0, 0, 0}), "07/03/24");
  LinuxLocaleItems items("C");
  EXPECT_EQ(items.Item(LocaleItem::kMorningMarker), "AM");
  EXPECT_EQ(items.MonthName(12, false), "December");
  EXPECT_EQ(items.DayName(0, true), "Sun");
  EXPECT_EQ(items.MonthName(13, false), std::nullopt);
}

TEST(LinuxLocaleItemsTest, ALocaleThatCannotBeLoadedGivesTheCLocale) {
  EXPECT_EQ(TimestampIn("xx_NOWHERE.UTF-8"), "07/03/24 14:05:09");
}

// Real locales, compiled when the locale sources exist: into the build tree's directory that
// LW_TEST_LOCALES names, kept between runs, or else into a directory of the test's own.
class InstalledLocaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return;
    directory_ = new test::TempDir();
    const char* kept = std::getenv("LW_TEST_LOCALES");
    const std::filesystem::path locales = kept ? std::filesystem::path(kept) : directory_->path();
    std::filesystem::create_directories(locales);
    for (const char* name :
         {"en_US", "de_DE", "en_GB", "ja_JP", "zh_CN", "fa_IR", "th_TH", "my_MM", "gd_GB"}) {
      const std::string compiled = (locales / (std::string(name) + ".UTF-8")).string();
      if (std::filesystem::exists(compiled)) continue;
      // Compiled beside, then moved into place whole: tests running at once may share it.
      const std::string fresh = *directory_ / name;
      const std::string command = std::string("localedef -c -i ") + name + " -f UTF-8 " + fresh +
                                  " >/dev/null 2>&1 && mv -T " + fresh + " " + compiled +
                                  " 2>/dev/null || test -d " + compiled;
      if (std::system(command.c_str()) != 0) return;
    }
    setenv("LOCPATH", locales.c_str(), 1);
    ready_ = true;
  }
  static void TearDownTestSuite() {
    unsetenv("LOCPATH");
    delete directory_;
    directory_ = nullptr;
  }
  void SetUp() override {
    if (!ready_) GTEST_SKIP() << "no locale sources to compile locales from";
  }
  static inline test::TempDir* directory_ = nullptr;
  static inline bool ready_ = false;
};

TEST_F(InstalledLocaleTest, RendersTheFirstLineOfEachLocale) {
  EXPECT_EQ(TimestampIn("en_US.UTF-8"), "07/03/2024 02:05:09 PM");
  EXPECT_EQ(TimestampIn("de_DE.UTF-8"), "03.07.2024 14:05:09");
  EXPECT_EQ(TimestampIn("en_GB.UTF-8"), "03/07/24 14:05:09");
  EXPECT_EQ(TimestampIn("de_DE.UTF-8", LocalDateTime{2024, 7, 4, 4, 0, 0, 0, 400}), "04.07.2024");
  LinuxLocaleItems german("de_DE.UTF-8");
  EXPECT_EQ(german.MonthName(3, false), "M\xC3\xA4rz");
  EXPECT_EQ(german.DayName(3, false), "Mittwoch");
  // gd_GB: %r without a 12-hour format, but with markers: the hour of the 12-hour clock and
  // the marker, as date shows it.
  EXPECT_EQ(TimestampIn("gd_GB.UTF-8"), "03/07/24 02:05:09 f");
  // my_MM: the century and the two-digit year, year first as date +%x orders them.
  const std::string burmese = TimestampIn("my_MM.UTF-8");
  EXPECT_EQ(burmese.rfind("2024 ", 0), 0u) << burmese;
}

// Whether text is well-formed UTF-8.
bool IsUtf8(std::string_view text) {
  std::mbstate_t state{};
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  const locale_t previous = uselocale(utf8);
  bool valid = true;
  while (!text.empty()) {
    const std::size_t length = mbrlen(text.data(), text.size(), &state);
    if (length == 0 || length > text.size()) {
      valid = false;
      break;
    }
    text.remove_prefix(length);
  }
  uselocale(previous);
  freelocale(utf8);
  return valid;
}

TEST_F(InstalledLocaleTest, LocalesWithCharactersOfSeveralBytesOrModifiersGiveValidText) {
  struct Case {
    const char* locale;
    const char* expected;  // day 03, month 07, year 24 or 2024, in the locale's order
  } cases[] = {
      {"ja_JP.UTF-8",
       "2024\xE5\xB9\xB4"
       "07\xE6\x9C\x88"
       "03\xE6\x97\xA5 14:05:09"},
      {"zh_CN.UTF-8",
       "2024\xE5\xB9\xB4"
       "07\xE6\x9C\x88"
       "03\xE6\x97\xA5 14:05:09"},
      {"fa_IR.UTF-8", "24/07/03 14:05:09"},
      {"th_TH.UTF-8", "03/07/24 14:05:09"},
  };
  for (const Case& c : cases) {
    const std::string line = TimestampIn(c.locale);
    EXPECT_TRUE(IsUtf8(line)) << c.locale;
    EXPECT_EQ(line, c.expected) << c.locale;
    // 00:30 and 12:30 must differ on whatever clock the locale gives
    EXPECT_NE(TimestampIn(c.locale, LocalDateTime{2024, 7, 3, 3, 0, 30, 0, 0}),
              TimestampIn(c.locale, LocalDateTime{2024, 7, 3, 3, 12, 30, 0, 0}))
        << c.locale;
  }
}

TEST_F(InstalledLocaleTest, TheEnvironmentChoosesTheLocaleInTheCLibrarysOrder) {
  setenv("LANG", "de_DE.UTF-8", 1);
  setenv("LC_TIME", "en_GB.UTF-8", 1);
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(TimestampIn(""), "07/03/2024 02:05:09 PM");
  unsetenv("LC_ALL");
  EXPECT_EQ(TimestampIn(""), "03/07/24 14:05:09");
  unsetenv("LC_TIME");
  EXPECT_EQ(TimestampIn(""), "03.07.2024 14:05:09");
  unsetenv("LANG");
  EXPECT_EQ(TimestampIn(""), "07/03/24 14:05:09");
}

}  // namespace
}  // namespace lw::os::linux_os
