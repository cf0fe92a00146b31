#include "os/linux/linux_locale_items.h"

#include <gtest/gtest.h>
#include <stdlib.h>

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

// Real locales, compiled into a directory of the test's own when the locale sources exist.
class InstalledLocaleTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE")) return;
    directory_ = new test::TempDir();
    for (const char* name : {"en_US", "de_DE", "en_GB"}) {
      const std::string command = std::string("localedef -c -i ") + name + " -f UTF-8 " +
                                  (*directory_ / (std::string(name) + ".UTF-8")) +
                                  " >/dev/null 2>&1";
      if (std::system(command.c_str()) != 0) return;
    }
    setenv("LOCPATH", directory_->path().c_str(), 1);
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
