/*
 * Follows the settings from the executable's path to the WatchSettings of a start: SettingsPath
 * names the file beside the executable, OpenSettingsFile opens it through the reader, and
 * LoadSettings asks for the keys and puts defaults where a text is missing or unusable. Fakes take
 * the place of the module, the reader and the console, so the tests also see what was read and
 * written. The watch's name and the refusal of negative pauses are tested apart from any reading.
 */
#include "src/settings_loader.h"

#include <gtest/gtest.h>

#include "common/path_parts.h"
#include "fakes.h"
#include "src/errors.h"
#include "src/settings_keys.h"

namespace lw {
namespace {

using test::FakeModule;
using test::FakeSettingsReader;

// The settings as a start reads them: from the file beside the module's executable.
WatchSettings LoadSettings(FakeSettingsReader& reader, FakeModule module = {}) {
  // The prefix lw:: names the loader under test, not this helper of the same name. What
  // OpenSettingsFile returns is a temporary that lives until the full expression ends, so the
  // pointer from get() holds for the whole call.
  return lw::LoadSettings(OpenSettingsFile(reader, SettingsPath(module)).get());
}

TEST(WatchNameTest, IsTheSettingsFilesNameWithoutConf) {
  // Only a .conf at the very end is taken off: "watch.ini" keeps its ending, and the directory
  // "a.conf.d" plays no part. When nothing is left before .conf, or there is no path, the name is
  // "lapsewarden".
  const struct {
    std::optional<std::string> path;
    const char* name;
  } cases[] = {
      {"/etc/lapsewarden/gateway.conf", "gateway"},
      {"/usr/lib/lapsewarden/lapsewarden.conf", "lapsewarden"},
      {"gw.conf", "gw"},
      {"/srv/watch.ini", "watch.ini"},
      {"/srv/a.conf.d/b", "b"},
      {"/srv/.conf", "lapsewarden"},
      {"C:\\lapsewarden\\east.conf", "east"},
      {std::nullopt, "lapsewarden"},
  };
  for (const auto& c : cases) {
    // Both separators are passed, so the backslash path is split the same way on whatever system
    // runs the test.
    EXPECT_EQ(WatchName(c.path, "/\\"), c.name) << c.path.value_or("(none)");
  }
}

TEST(LoadSettingsTest, MissingValuesGiveTheDefaults) {
  FakeSettingsReader reader;
  const WatchSettings settings = LoadSettings(reader);
  EXPECT_EQ(settings.host, "localhost");
  EXPECT_EQ(settings.normalPingInterval, 30000);
  EXPECT_EQ(settings.failurePingInterval, 5000);
  EXPECT_EQ(settings.alertInterval, 90000);
  EXPECT_EQ(settings.beepLength, 100);
  EXPECT_EQ(settings.runProgram, "");
}

TEST(LoadSettingsTest, ReadsEachKeyOnceInOrderFromTheFileBesideTheExecutable) {
  FakeSettingsReader reader;
  LoadSettings(reader);
  const std::string file = "/opt/lw/bin/lapsewarden.conf [main] ";
  // The watchdog's own keys first, in the order it always read them; then every later key once,
  // in the order of the table of keys, so that a new key needs no line here.
  const std::vector<std::string> first = {
      "host",          "normalPingInterval", "failurePingInterval",
      "alertInterval", "beepLength",         "runProgram"};
  // Stops the test if the table is shorter than the list, as the loop below would then leave the
  // last names of the list unchecked.
  ASSERT_GE(kSettingsKeys.size(), first.size());
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < kSettingsKeys.size(); ++i) {
    if (i < first.size()) {
      EXPECT_EQ(kSettingsKeys[i].name, first[i]);
    }
    // The reader is given kMissingKey as the default, not the key's own default. That marker lets
    // the loader tell a missing key from an empty one.
    expected.push_back(file + kSettingsKeys[i].name + " default '" + kMissingKey + "'");
  }
  // Comparing the whole list catches a key that is skipped, read twice or read out of order.
  EXPECT_EQ(reader.reads, expected);
}

TEST(LoadSettingsTest, TakesTextsAsTheyAreAndIntegersByTheConversion) {
  FakeSettingsReader reader;
  // The integers go through one conversion: "2147483648" is one more than 32 signed bits hold, so
  // the default 90000 stands, while "$FFFFFFFF" is hexadecimal with all 32 bits set and gives -1.
  // Texts keep their blanks.
  reader.values = {{"host", ""},
                   {"normalPingInterval", ""},
                   {"failurePingInterval", "0"},
                   {"alertInterval", "2147483648"},
                   {"beepLength", "$FFFFFFFF"},
                   {"runProgram", " mail -s down "}};
  const WatchSettings settings = LoadSettings(reader);
  EXPECT_EQ(settings.host, "");  // an empty value is no missing key
  EXPECT_EQ(settings.normalPingInterval, 30000);
  EXPECT_EQ(settings.failurePingInterval, 0);
  EXPECT_EQ(settings.alertInterval, 90000);
  EXPECT_EQ(settings.beepLength, -1);
  EXPECT_EQ(settings.runProgram, " mail -s down ");

  reader.values = {{"alertInterval", "-2147483648"}};
  // The smallest 32-bit value is written as a subtraction because 2147483648 does not fit in an
  // int, and a minus sign applies only after the literal is read.
  EXPECT_EQ(LoadSettings(reader).alertInterval, -2147483647 - 1);
}

TEST(LoadSettingsTest, WithoutTheExecutablesPathNothingIsReadAndDefaultsStand) {
  FakeSettingsReader reader;
  FakeModule module;
  module.executable.reset();
  // This host would show in the result if the reader were asked after all.
  reader.values = {{"host", "router"}};
  EXPECT_EQ(LoadSettings(reader, module), WatchSettings{});
  EXPECT_TRUE(reader.reads.empty());
}

// A row of the table: the texts in the file, then the two values expected from them. A key not in
// the map is a missing key.
struct OptionalCase {
  std::map<std::string, std::string> values;
  std::string recoveryProgram;
  std::int32_t runProgramRepeat;
};

class OptionalSettingsTest : public ::testing::TestWithParam<OptionalCase> {};

TEST_P(OptionalSettingsTest, ReadByTheSameRulesWithTheirDefaults) {
  FakeSettingsReader reader;
  reader.values = GetParam().values;
  FakeModule module;
  const WatchSettings settings = ReadSettingsFile(reader, SettingsPath(module));
  EXPECT_EQ(reader.opened.size(), 1u);  // one reading of the file for all keys
  EXPECT_EQ(settings.recoveryProgram, GetParam().recoveryProgram);
  EXPECT_EQ(settings.runProgramRepeat, GetParam().runProgramRepeat);
}

// "$10" is hexadecimal and gives 16. "10 min" is not a number as a whole, so it gives the default
// 0 and not 10. A negative repeat such as -1 is taken as it stands.
INSTANTIATE_TEST_SUITE_P(
    Table, OptionalSettingsTest,
    ::testing::Values(OptionalCase{{}, "", 0},
                      OptionalCase{
                          {{"recoveryProgram", " mail up "}, {"runProgramRepeat", "600000"}},
                          " mail up ",
                          600000},
                      OptionalCase{{{"runProgramRepeat", "-1"}}, "", -1},
                      OptionalCase{{{"runProgramRepeat", "$10"}}, "", 16},
                      OptionalCase{{{"runProgramRepeat", "10 min"}}, "", 0},
                      OptionalCase{{{"runProgramRepeat", ""}, {"recoveryProgram", ""}}, "", 0},
                      OptionalCase{{{"runProgramRepeat", "4294967296"}}, "", 0}));

TEST(SettingsPathTest, WithoutTheExecutablesPathOneLineSaysWhy) {
  FakeModule module;
  test::FakeConsole console;
  EXPECT_EQ(FindSettingsFile(module, console), "/opt/lw/bin/lapsewarden.conf");
  EXPECT_EQ(console.written, "");
  module.executable.reset();
  EXPECT_EQ(FindSettingsFile(module, console), std::nullopt);
  EXPECT_EQ(console.written,
            "lapsewarden: the executable's path cannot be found, so lapsewarden.conf is not read "
            "and the defaults stand\n");
}

TEST(RefuseNegativePausesTest, NamesTheKeyTheValueAndTheFile) {
  WatchSettings settings;
  EXPECT_NO_THROW(RefuseNegativePauses(settings, "/x/lapsewarden.conf"));
  // Zero is the smallest pause allowed.
  settings.normalPingInterval = 0;
  settings.failurePingInterval = 0;
  settings.alertInterval = -5;  // not a pause: allowed
  EXPECT_NO_THROW(RefuseNegativePauses(settings, "/x/lapsewarden.conf"));

  // normalPingInterval is still 0 here, so the report can only be about this key.
  settings.failurePingInterval = -1;
  // Caught by hand because EXPECT_THROW would check the type but not the message. FAIL is reached
  // only when nothing was thrown.
  try {
    RefuseNegativePauses(settings, "/x/lapsewarden.conf");
    FAIL() << "a negative pause was taken";
  } catch (const ESettingsError& error) {
    EXPECT_EQ(error.Message(),
              "failurePingInterval is -1 in /x/lapsewarden.conf, but a pause cannot be negative");
  }
  settings.normalPingInterval = -30000;
  EXPECT_THROW(RefuseNegativePauses(settings, "f"), ESettingsError);
}

}  // namespace
}  // namespace lw
