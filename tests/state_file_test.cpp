// The state file: its text, what a start restores from it, and what it ignores.
#include "src/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

// Records every text it is given to put in place, and distrusts the file when told why.
class StateFiles final : public os::FileReplacer {
 public:
  std::optional<std::string> ReplaceContents(const std::string&, std::string_view text) override {
    if (problem) return problem;
    texts.emplace_back(text);
    if (journal) journal->push_back("state " + std::string(text.substr(text.find("outageOpen"))));
    return std::nullopt;
  }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  std::optional<std::string> DistrustReplacing(const std::string&, std::size_t maxBytes) override {
    EXPECT_EQ(maxBytes, kMaxStateFileBytes);
    return distrust;
  }
  std::vector<std::string> texts;
  std::optional<std::string> distrust;
  std::optional<std::string> problem;  // every write fails so while set
  test::Journal* journal = nullptr;    // where each write is told, when set
};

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
  StateFiles files;
  test::FakeSettingsReader reader;
  test::FakeClock clock;
  test::FakeConsole console;
};

// Another user's file (or one too large to be ours) says nothing of this watch's outage.
TEST_F(RestoreOutageTest, AFileThatMayNotBeBelievedIsIgnoredAndSaid) {
  reader.distrust = "belongs to another user (uid 1000)";
  EXPECT_FALSE(Restore().has_value());
  EXPECT_EQ(reader.writtenOpened, (std::vector<std::string>{"/var/lib/lw/gw.state 4096"}));
  EXPECT_EQ(console.written,
            "lapsewarden: the state file /var/lib/lw/gw.state belongs to another user (uid "
            "1000), so it is ignored and the watch starts afresh\n");
}

TEST_F(RestoreOutageTest, AnOutageWithTheAlarmRaisedGoesOnWhereItStood) {
  const std::optional<WatchState> state = Restore();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->outage.open);
  EXPECT_EQ(state->outage.alarmCount, 7);
  EXPECT_EQ(state->SilentAt(clock.tick), 120000);  // silent since the answer
  EXPECT_TRUE(state->outage.ProgramStarted());
  EXPECT_EQ(state->outage.programStarts, 2);
  EXPECT_EQ(state->timeline.At(clock.tick) - state->outage.programStart, 30000);
  EXPECT_EQ(console.written, "");
}

// Kept from its first unanswered probe: a restart before the alarm goes on with the silence.
TEST_F(RestoreOutageTest, AnOutageBeforeItsAlarmGoesOnToo) {
  reader.values["alarmRaised"] = "0";
  reader.values["alarmCycles"] = "0";
  reader.values["alarmProgramStarts"] = "0";
  reader.values["alarmProgramStartedAt"] = "0";
  reader.values["outageOpen"] = "1";
  const std::optional<WatchState> state = Restore();
  ASSERT_TRUE(state.has_value());
  EXPECT_TRUE(state->outage.open);
  EXPECT_EQ(state->outage.alarmCount, 0);
  EXPECT_FALSE(state->outage.ProgramStarted());
  EXPECT_EQ(state->SilentAt(clock.tick), 120000);
  // Closed, or an earlier version's file without the key and no alarm: nothing to go on with.
  for (const char* open : {static_cast<const char*>("0"), static_cast<const char*>(nullptr)}) {
    if (open) {
      reader.values["outageOpen"] = open;
    } else {
      reader.values.erase("outageOpen");
    }
    EXPECT_FALSE(Restore().has_value()) << (open ? open : "no key");
  }
  EXPECT_EQ(console.written, "");
}

// A silence longer than a tick difference reaches (24.8 days, and 49.7) stays that long, and
// the watch goes on across the tick's own wrap: alarmed at once and on every cycle, the
// alarm's silence saturated, the file rewritten with the answer where it was.
std::string Variable(const os::EnvironmentVariables& variables, const std::string& name) {
  for (const auto& [key, value] : variables) {
    if (key == name) return value;
  }
  return "(missing)";
}

class LongOutageTest : public test::WatchLoopFixture {
 protected:
  StateFiles files;
  test::FakeSettingsReader reader;
  test::FakeConsole console;
};

TEST_F(LongOutageTest, AMonthOfSilenceIsAlarmedAtOnceAndKeptAsItWas) {
  settings.stateFile = "gw.state";
  settings.recoveryProgram = "back";
  constexpr std::int64_t kDay = 24 * 3600 * 1000LL;
  for (const std::int64_t back : {25 * kDay, 30 * kDay, 50 * kDay}) {
    SCOPED_TRACE(back);
    journal.clear();
    launcher.environments.clear();
    files.texts.clear();
    clock.tick = 0xFFFFFF00u;  // the tick wraps during the run
    const std::int64_t lastAnswer = clock.unixTime - back;
    reader.values = {{"host", "gw"},
                     {"lastAnswer", std::to_string(lastAnswer)},
                     {"outageOpen", "1"},
                     {"alarmRaised", "1"},
                     {"alarmCycles", "3"},
                     {"alarmProgramStarts", "0"},
                     {"alarmProgramStartedAt", "0"}};
    const std::optional<WatchState> restored =
        RestoreOutage(reader, "gw.state", "gw", clock, console);
    ASSERT_TRUE(restored.has_value());
    StateWriter writer(settings, clock, files, console);
    Run({false, false, true}, &writer, restored);
    EXPECT_EQ(
        std::count(journal.begin(), journal.end(), "log Last good ping was 2147483647 ms ago"), 2);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "log No ping for 2147483647ms"), 2);
    ASSERT_EQ(launcher.environments.size(), 3u);  // two alarms, one recovery
    EXPECT_EQ(Variable(launcher.environments[2], "LAPSEWARDEN_EVENT"), "recovery");
    EXPECT_EQ(Variable(launcher.environments[2], "LAPSEWARDEN_SILENT_MS"), "2147483647");
    EXPECT_EQ(Variable(launcher.environments[1], "LAPSEWARDEN_ALARM_COUNT"), "5");
    ASSERT_FALSE(files.texts.empty());
    // The rewritten answer is the kept one, not one in the future (the fake wall clock stands
    // still while the ticks of the run's pauses pass, which move it back by those).
    const std::string& text = files.texts.front();
    const std::size_t at = text.find("lastAnswer=");
    ASSERT_NE(at, std::string::npos);
    const std::int64_t written = std::stoll(text.substr(at + 11));
    EXPECT_LE(written, lastAnswer);
    EXPECT_GE(written, lastAnswer - 1000);
  }
}

// Counts at their limit stay there: the program is told the limit, the file keeps it, and the
// first answer still starts the recovery program.
TEST_F(LongOutageTest, CountsAtTheirLimitSaturate) {
  settings.stateFile = "gw.state";
  settings.recoveryProgram = "back";
  reader.values = {{"host", "gw"},
                   {"lastAnswer", std::to_string(clock.unixTime - 60000)},
                   {"outageOpen", "1"},
                   {"alarmRaised", "1"},
                   {"alarmCycles", "2147483647"},
                   {"alarmProgramStarts", "2147483647"},
                   {"alarmProgramStartedAt", std::to_string(clock.unixTime - 60000)}};
  const std::optional<WatchState> restored =
      RestoreOutage(reader, "gw.state", "gw", clock, console);
  ASSERT_TRUE(restored.has_value());
  StateWriter writer(settings, clock, files, console);
  Run({false, true}, &writer, restored);
  ASSERT_EQ(launcher.environments.size(), 2u);
  EXPECT_EQ(Variable(launcher.environments[0], "LAPSEWARDEN_ALARM_COUNT"), "2147483647");
  EXPECT_EQ(Variable(launcher.environments[1], "LAPSEWARDEN_EVENT"), "recovery");
  EXPECT_EQ(Variable(launcher.environments[1], "LAPSEWARDEN_ALARM_COUNT"), "2147483647");
  ASSERT_GE(files.texts.size(), 2u);
  EXPECT_NE(files.texts[0].find("alarmCycles=2147483647\nalarmProgramStarts=2147483647\n"),
            std::string::npos)
      << files.texts[0];
}

TEST_F(RestoreOutageTest, WhatCannotBeTrustedIsIgnoredAndSaid) {
  const struct {
    const char* key;
    std::string value;
    const char* said;  // nullptr: ignored silently
  } cases[] = {
      {"alarmRaised", "0", nullptr},  // no outage to carry over: a fresh start
      {"outageOpen", "2", "is malformed"},
      {"host", "other", "is about another host, other"},
      // The host's bytes are the file's: escape sequences reach no terminal.
      {"host", "\x1b[2Jother\x7f", "is about another host, \\x1b[2Jother\\x7f"},
      {"lastAnswer", std::to_string(1719997509250 + 5000), "lies in the future"},
      {"alarmProgramStartedAt", std::to_string(1719997509250 + 5000), "lies in the future"},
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
  StateFiles files;
  test::FakeConsole console;
};

// The alarm program's last start is written as the time it was started, not as the last
// answer: a restored outage times runProgramRepeat from the real start.
TEST_F(StateWriterTest, TheProgramStartIsWrittenAsItsOwnTime) {
  settings.runProgramRepeat = 1000;
  StateWriter writer(settings, clock, files, console);
  // Answered at 0 (tick), silent from then: the alarm and its start at 30 ms, written at the
  // end of its cycle, when the fake wall clock still reads the same.
  Run({true, false, false}, &writer);
  ASSERT_GE(files.texts.size(), 3u);
  const std::string& text = files.texts[2];
  const auto value = [&](const std::string& key) {
    const std::size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key << " in " << text;
    return std::stoll(text.substr(at + key.size() + 2));
  };
  EXPECT_EQ(value("alarmProgramStarts"), 1);
  EXPECT_EQ(value("alarmProgramStartedAt"), clock.unixTime);  // started as the cycle ended
  EXPECT_EQ(value("lastAnswer"), clock.unixTime - 30);
  // Read back, the start lies where it was: the next is due 1000 ms after it, not after the
  // answer.
  test::FakeSettingsReader reader;
  reader.values = {{"host", "gw"},
                   {"lastAnswer", std::to_string(value("lastAnswer"))},
                   {"outageOpen", "1"},
                   {"alarmRaised", "1"},
                   {"alarmCycles", "1"},
                   {"alarmProgramStarts", "1"},
                   {"alarmProgramStartedAt", std::to_string(value("alarmProgramStartedAt"))}};
  const std::optional<WatchState> restored =
      RestoreOutage(reader, "gw.state", "gw", clock, console);
  ASSERT_TRUE(restored.has_value());
  EXPECT_EQ(restored->timeline.At(clock.tick) - restored->outage.programStart, 0);
  EXPECT_EQ(restored->SilentAt(clock.tick), 30);
}

// A file that may not be replaced (another user's) is left as it is, said once, and replaced
// once it may be.
TEST_F(StateWriterTest, AFileThatMayNotBeReplacedIsLeftAndSaidOnce) {
  files.distrust = "is another user's file in a directory every user may write";
  StateWriter writer(settings, clock, files, console);
  Run({true, false, false, false}, &writer);
  EXPECT_TRUE(files.texts.empty());
  EXPECT_EQ(console.written,
            "lapsewarden: the state file gw.state is another user's file in a directory every "
            "user may write, so it is left as it is; the watch goes on and looks again after "
            "every cycle\n");
  files.distrust.reset();
  Run({true}, &writer);
  EXPECT_EQ(files.texts.size(), 1u);
}

// A write that failed is tried again after the next cycle, though the course is the same.
TEST_F(StateWriterTest, AFailedWriteIsTriedAgainAfterTheNextCycle) {
  files.problem = "No space left on device";
  StateWriter writer(settings, clock, files, console);
  Run({true, true}, &writer);
  EXPECT_TRUE(files.texts.empty());
  EXPECT_EQ(console.written,
            "lapsewarden: the state file gw.state cannot be written: No space left on device; the "
            "watch goes on and tries again after every cycle\n");
  files.problem.reset();
  Run({true, true}, &writer);
  EXPECT_EQ(files.texts.size(), 1u);  // the course unchanged: once, then no more
}

// A degraded link is kept, with the host answering, and restored as degraded: a restart starts
// no second degraded program.
TEST_F(StateWriterTest, ADegradedLinkIsKeptAndRestored) {
  settings.lossAlarmPercent = 50;
  settings.lossWindow = 2;
  settings.alertInterval = 1000000;
  StateWriter writer(settings, clock, files, console);
  Run({true, false, false, true, false, true}, &writer);  // four judgements at half
  ASSERT_FALSE(files.texts.empty());
  const std::string& last = files.texts.back();
  EXPECT_NE(last.find("outageOpen=0\n"), std::string::npos) << last;
  EXPECT_TRUE(last.ends_with("linkDegraded=1\n")) << last;  // 1 of the last 2 lost
  test::FakeSettingsReader reader;
  reader.values = {{"host", "gw"},
                   {"lastAnswer", std::to_string(clock.unixTime)},
                   {"outageOpen", "0"},
                   {"alarmRaised", "0"},
                   {"alarmCycles", "0"},
                   {"alarmProgramStarts", "0"},
                   {"alarmProgramStartedAt", "0"},
                   {"linkDegraded", "1"}};
  const std::optional<WatchState> restored =
      RestoreOutage(reader, "gw.state", "gw", clock, console);
  ASSERT_TRUE(restored.has_value());
  EXPECT_TRUE(restored->link.degraded);
  EXPECT_FALSE(restored->outage.open);
  reader.values["linkDegraded"] = "0";
  EXPECT_FALSE(RestoreOutage(reader, "gw.state", "gw", clock, console).has_value());
  reader.values["linkDegraded"] = "2";
  RestoreOutage(reader, "gw.state", "gw", clock, console);
  EXPECT_NE(console.written.find("is malformed"), std::string::npos);
}

// A held recovery is kept as the open outage with alarms it still is for the programs, from
// the last answer before it: a restart waits for a steady link again.
TEST_F(StateWriterTest, AHeldRecoveryIsKeptAsTheOutageItIsForThePrograms) {
  settings.normalPingInterval = 10;
  settings.failurePingInterval = 10;
  settings.alertInterval = 15;
  settings.recoveryHoldDown = 1000;
  StateWriter writer(settings, clock, files, console);
  // Answered at 0, silent with two alarm cycles, answered at 30 (the hold begins: the course is
  // the same, nothing is written), silent again with an alarm at 50: the third of the outage,
  // which still runs from the answer at 0.
  Run({true, false, false, true, false}, &writer);
  ASSERT_FALSE(files.texts.empty());
  const std::string& last = files.texts.back();
  EXPECT_NE(last.find("lastAnswer=" + std::to_string(clock.unixTime - 50) +
                      "\noutageOpen=1\nalarmRaised=1\nalarmCycles=3\nalarmProgramStarts=1\n"),
            std::string::npos)
      << last << " now " << clock.unixTime;
}

// Written when the outage's course changes, not every cycle.
TEST_F(StateWriterTest, WritesWhenTheCourseChanges) {
  StateWriter writer(settings, clock, files, console);
  // Answered twice, silent until two alarm cycles, answered again.
  Run({true, true, false, false, false, false, true, true}, &writer);
  // The first cycle; the outage's first probe, before the pause; each of its four alarm
  // cycles; its end. The second answered cycle changed nothing.
  ASSERT_EQ(files.texts.size(), 7u);
  EXPECT_EQ(files.texts[0],
            "[state]\nhost=gw\nlastAnswer=1719997509250\noutageOpen=0\nalarmRaised=0\n"
            "alarmCycles=0\nalarmProgramStarts=0\nalarmProgramStartedAt=0\n");
  EXPECT_NE(files.texts[1].find("outageOpen=1\nalarmRaised=0\n"), std::string::npos)
      << files.texts[1];
  EXPECT_NE(files.texts[2].find("alarmRaised=1\nalarmCycles=1\nalarmProgramStarts=1\n"),
            std::string::npos)
      << files.texts[2];
  EXPECT_NE(files.texts[5].find("alarmRaised=1\nalarmCycles=4\nalarmProgramStarts=1\n"),
            std::string::npos)
      << files.texts[5];
  EXPECT_NE(files.texts[6].find("alarmRaised=0\n"), std::string::npos);
  // That it reads back as the same outage is proven with the reader a start reads it with
  // (state_file_reader_test.cpp).
}

// A watch begins by replacing the file, before its first cycle: one about another host, or an
// outage no longer this watch's, is gone before anything can restore it.
TEST_F(StateWriterTest, AWatchBeginsByReplacingTheFile) {
  StateWriter writer(settings, clock, files, console);
  writer.Begin(FreshWatchState(clock.tick));
  ASSERT_EQ(files.texts.size(), 1u);
  EXPECT_NE(files.texts[0].find("host=gw\nlastAnswer=1719997509250\noutageOpen=0\n"),
            std::string::npos)
      << files.texts[0];
}

// The first unanswered probe is kept before any alarm, so that a restart cannot restart the
// silence; the answer that ends it is kept too.
TEST_F(StateWriterTest, AnOutageIsKeptFromItsFirstUnansweredProbe) {
  settings.alertInterval = 1000;
  StateWriter writer(settings, clock, files, console);
  Run({true, false, false, true}, &writer);
  ASSERT_EQ(files.texts.size(), 3u);
  EXPECT_NE(files.texts[0].find("outageOpen=0\nalarmRaised=0\n"), std::string::npos);
  EXPECT_NE(files.texts[1].find("outageOpen=1\nalarmRaised=0\nalarmCycles=0\n"), std::string::npos)
      << files.texts[1];
  EXPECT_NE(files.texts[2].find("outageOpen=0\n"), std::string::npos);
}

// The programs a restart must not start twice (the recovery program, the degraded program) are
// kept as started before the pause that follows them: a kill within that pause finds the file
// saying so.
TEST_F(StateWriterTest, WhatAProgramWasStartedForIsWrittenBeforeThePause) {
  settings.recoveryProgram = "back";
  settings.runProgram = "alarm";
  settings.degradedProgram = "link";
  settings.lossAlarmPercent = 50;
  settings.lossWindow = 2;
  files.journal = &journal;
  StateWriter writer(settings, clock, files, console);
  // An outage with alarms ended by an answer; then a link that loses every other probe, its
  // verdict changed at the fourth judgement (the alarm never raised for one lost probe).
  settings.alertInterval = 25;
  Run({true, false, false, true}, &writer);
  settings.alertInterval = 1000;
  Run({false, true, false, true, false}, &writer);
  // The first write or pause after the program's start: a write.
  const auto after = [&](const std::string& entry) {
    auto at = std::find(journal.begin(), journal.end(), entry);
    EXPECT_NE(at, journal.end()) << entry;
    return std::find_if(at, journal.end(), [](const std::string& e) {
      return e.starts_with("state ") || e.starts_with("sleep ");
    });
  };
  auto next = after("launch back show 0");
  ASSERT_NE(next, journal.end());
  EXPECT_TRUE(next->starts_with("state outageOpen=0\nalarmRaised=0\n")) << *next;
  next = after("launch link show 0");
  ASSERT_NE(next, journal.end());
  EXPECT_TRUE(next->starts_with("state ") && next->ends_with("linkDegraded=1\n")) << *next;
}

}  // namespace
}  // namespace lw
