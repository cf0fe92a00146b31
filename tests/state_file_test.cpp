// The state file: its text, what a start restores from it, and what it ignores.
#include "src/state_file.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

class RestoreOutageTest : public ::testing::Test {
 protected:
  RestoreOutageTest() {
    clock.tick = 50000;
    reader.values = {{"host", "gw"},
                     {"lastAnswer", std::to_string(clock.unixTime - 120000)},
                     {"alarmRaised", "1"},
                     {"alarmCycles", "7"},
                     {"alarmProgramStarts", "2"},
                     {"alarmProgramStartedAt", std::to_string(clock.unixTime - 30000)}};
  }
  std::optional<WatchState> Restore() {
    return RestoreOutage(reader, "/var/lib/lw/gw.state", "gw", clock, console);
  }
  test::FakeSettingsReader reader;
  test::FakeClock clock;
  test::FakeConsole console;
};

TEST_F(RestoreOutageTest, AnOutageWithTheAlarmRaisedGoesOnWhereItStood) {
  const std::optional<WatchState> state = Restore();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->inOutage);
  EXPECT_EQ(state->alarmCount, 7);
  EXPECT_EQ(TicksBetween(state->lastGoodTick, clock.tick), 120000);  // silent since the answer
  EXPECT_TRUE(state->programStarted);
  EXPECT_EQ(state->programStartsInOutage, 2);
  EXPECT_EQ(TicksBetween(state->programStartTick, clock.tick), 30000);
  EXPECT_EQ(console.written, "");
}

TEST_F(RestoreOutageTest, WhatCannotBeTrustedIsIgnoredAndSaid) {
  const struct {
    const char* key;
    std::string value;
    const char* said;  // nullptr: ignored silently
  } cases[] = {
      {"alarmRaised", "0", nullptr},  // no alarm to carry over: a fresh start
      {"host", "other", "is about another host, other"},
      {"lastAnswer", std::to_string(1719997509250 + 5000), "lies in the future"},
      {"alarmCycles", "many", "is malformed"},
      {"alarmRaised", "2", "is malformed"},
      {"lastAnswer", "-5", "is malformed"},
  };
  for (const auto& c : cases) {
    const std::map<std::string, std::string> kept = reader.values;
    reader.values[c.key] = c.value;
    console.written.clear();
    EXPECT_FALSE(Restore().has_value()) << c.key << "=" << c.value;
    EXPECT_EQ(console.written, c.said ? "lapsewarden: the state file /var/lib/lw/gw.state " +
                                            std::string(c.said) +
                                            ", so it is ignored and the watch starts afresh\n"
                                      : std::string())
        << c.key << "=" << c.value;
    reader.values = kept;
  }
}

// A run through an outage with the state written by the loop's observer.
class StateWriterTest : public test::WatchLoopFixture {
 protected:
  StateWriterTest() {
    clock.tick = 0;
    settings.runProgramRepeat = -1;
    settings.stateFile = "gw.state";
  }
  class Files final : public os::FileReplacer {
   public:
    std::optional<std::string> ReplaceContents(const std::string&, std::string_view text) override {
      texts.emplace_back(text);
      return std::nullopt;
    }
    bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
    std::vector<std::string> texts;
  } files;
  test::FakeConsole console;
};

// Written when the outage's course changes, not every cycle, and read back as it was written.
TEST_F(StateWriterTest, WritesWhenTheCourseChangesAndTheTextReadsBack) {
  StateWriter writer(settings, clock, files, console);
  // Answered twice, silent until two alarm cycles, answered again.
  Run({true, true, false, false, false, false, true, true}, &writer);
  // The first cycle; each of the outage's four alarm cycles (none before its first: nothing
  // to keep); its end. The second answered cycle changed nothing.
  ASSERT_EQ(files.texts.size(), 6u);
  EXPECT_EQ(files.texts[0],
            "[state]\nhost=gw\nlastAnswer=1719997509230\nalarmRaised=0\nalarmCycles=0\n"
            "alarmProgramStarts=0\nalarmProgramStartedAt=0\n");
  EXPECT_NE(files.texts[1].find("alarmRaised=1\nalarmCycles=1\nalarmProgramStarts=1\n"),
            std::string::npos)
      << files.texts[1];
  EXPECT_NE(files.texts[4].find("alarmRaised=1\nalarmCycles=4\nalarmProgramStarts=1\n"),
            std::string::npos)
      << files.texts[4];
  EXPECT_NE(files.texts[5].find("alarmRaised=0\n"), std::string::npos);
  // What was written reads back as the same outage.
  test::FakeSettingsReader reader;
  std::string text = files.texts[4];
  for (std::size_t at = text.find('\n') + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    reader.values[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    at = end + 1;
  }
  const std::optional<WatchState> restored =
      RestoreOutage(reader, "gw.state", "gw", clock, console);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->alarmCount, 4);
  EXPECT_EQ(restored->programStartsInOutage, 1);
}

}  // namespace
}  // namespace lw
