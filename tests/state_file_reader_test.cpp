// The state file as a restart reads it: what the writer wrote, read back by the settings reader
// that reads it in production, is the outage it was, whatever the host's text.
#include <gtest/gtest.h>

#include <algorithm>

#include "os/linux/linux_settings_reader.h"
#include "src/state_file.h"
#include "temp_dir.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

// Keeps the last text in a real file and believes every file.
class FilesInDirectory final : public os::FileReplacer {
 public:
  explicit FilesInDirectory(std::string path) : path_(std::move(path)) {}
  std::optional<std::string> ReplaceContents(const std::string&, std::string_view text) override {
    test::WriteFile(path_, std::string(text));
    return std::nullopt;
  }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }

 private:
  std::string path_;
};

using test::FakeProber;

class StateFileReadBackTest : public test::WatchLoopFixture {};

TEST_F(StateFileReadBackTest, AnOutageWrittenReadsBackThroughTheSettingsReader) {
  // The INI reader trims a value and takes off one pair of outer quotes: a host that has them
  // must still read back as itself.
  const char* hosts[] = {"gw", "\"gw\"", "'gw'", "\"a\" \"b\"", "a=b", "gw ;x", "caf\xc3\xa9"};
  for (const char* host : hosts) {
    test::TempDir dir;
    const std::string path = dir / "gw.state";
    FilesInDirectory files(path);
    test::FakeConsole console;
    settings.host = host;
    settings.stateFile = path;
    settings.runProgramRepeat = -1;  // once an outage
    StateWriter writer(settings, clock, files, console);
    // Answered, then silent through four alarm cycles, the program started at the first.
    journal.clear();
    Run({true, false, false, false, false}, &writer);
    os::linux_os::LinuxSettingsReader reader;
    const std::optional<WatchState> restored = RestoreOutage(reader, path, host, clock, console);
    ASSERT_TRUE(restored.has_value()) << host << ": " << console.written;
    EXPECT_EQ(restored->outage.alarmCount, 4) << host;
    EXPECT_EQ(restored->outage.programStarts, 1) << host;
    EXPECT_EQ(restored->SilentAt(clock.tick), 60) << host;  // 20 ms, then 4 of 10
    EXPECT_EQ(console.written, "") << host;
  }
}

// A restart in the middle of a held recovery, through the reader a start reads the file with:
// the hold ends when it would have, the outage's alarms are not raised again, the next silence
// is measured from the last answer, and the recovery is told the true silence.
class HeldRestartTest : public test::WatchLoopFixture {
 protected:
  HeldRestartTest() : files(path) {
    settings.normalPingInterval = 10;
    settings.failurePingInterval = 10;
    settings.alertInterval = 25;
    settings.recoveryHoldDown = 50;
    settings.recoveryProgram = "back";
    settings.runProgramRepeat = -1;  // once an outage
    settings.stateFile = path;
    clock.tick = 0;
    base = clock.unixTime;
  }
  // One cycle, the wall clock moving with the tick, the state written as the loop writes it.
  void Cycle(WatchState& state, StateWriter& writer, bool answered) {
    clock.unixTime = base + clock.tick;
    FakeProber prober(&journal, {answered});
    WatchServices services{clock, beeper, prober, launcher, log};
    RunWatchCycle(settings, services, state, &writer);
    clock.unixTime = base + clock.tick;
    writer.CycleDone(state);
  }
  // Answered at 0, silent with two alarms (at 30 and 40, the program started at the first),
  // answered at 40 (the hold begins) and 50; the process killed at 60 and started again at 65.
  // Returns the state that start begins with.
  WatchState RestartedInTheHold() {
    StateWriter writer(settings, clock, files, console);
    WatchState state = FreshWatchState(clock.tick);
    for (const bool answered : {true, false, false, false, true, true}) {
      Cycle(state, writer, answered);
    }
    EXPECT_EQ(state.Phase(), WatchPhase::kRecoveryHeld);
    clock.tick += 5;
    clock.unixTime = base + clock.tick;
    os::linux_os::LinuxSettingsReader reader;
    const std::optional<WatchState> restored = RestoreOutage(reader, path, "gw", clock, console);
    EXPECT_TRUE(restored.has_value()) << console.written;
    return restored.value_or(FreshWatchState(clock.tick));
  }
  std::vector<std::string> Launched() const {
    std::vector<std::string> launched;
    for (const std::string& entry : journal) {
      if (entry.starts_with("launch")) launched.push_back(entry);
    }
    return launched;
  }

  test::TempDir dir;
  const std::string path = dir / "gw.state";
  FilesInDirectory files;
  test::FakeConsole console;
  std::int64_t base = 0;
};

TEST_F(HeldRestartTest, TheHoldEndsWhenItWouldHaveWithTheTrueSilence) {
  WatchState state = RestartedInTheHold();
  EXPECT_EQ(state.Phase(), WatchPhase::kRecoveryHeld);
  EXPECT_EQ(state.outage.ProgramAlarmCount(), 2);
  EXPECT_EQ(state.SilentAt(clock.tick), 15);  // since the answer at 50
  journal.clear();
  launcher.environments.clear();
  StateWriter writer(settings, clock, files, console);
  // The hold of 50 ms from the answer at 40 is over at the answer at 95, the first of this run
  // at or past 90.
  for (int i = 0; i < 3; ++i) Cycle(state, writer, true);
  EXPECT_TRUE(Launched().empty()) << ::testing::PrintToString(journal);
  Cycle(state, writer, true);
  EXPECT_EQ(Launched(), std::vector<std::string>{"launch back show 0"});
  ASSERT_EQ(launcher.environments.size(), 1u);
  EXPECT_EQ(launcher.environments[0][2],
            (std::pair<std::string, std::string>{"LAPSEWARDEN_SILENT_MS", "40"}));
  EXPECT_EQ(launcher.environments[0][3],
            (std::pair<std::string, std::string>{"LAPSEWARDEN_ALARM_COUNT", "2"}));
}

TEST_F(HeldRestartTest, ASilenceRightAfterTheRestartIsMeasuredFromTheLastAnswer) {
  WatchState state = RestartedInTheHold();
  journal.clear();
  StateWriter writer(settings, clock, files, console);
  // Lost at 65, the pause to 75: 25 ms since the answer at 50, not above the alert interval.
  Cycle(state, writer, false);
  const auto alarms = [&] {
    return std::count_if(journal.begin(), journal.end(),
                         [](const std::string& e) { return e.starts_with("log No ping for"); });
  };
  EXPECT_EQ(alarms(), 0) << ::testing::PrintToString(journal);
  // Lost again: the alarm, the outage's third; its program, once an outage, was started before
  // the restart and is not started again.
  Cycle(state, writer, false);
  EXPECT_EQ(alarms(), 1) << ::testing::PrintToString(journal);
  EXPECT_EQ(state.outage.ProgramAlarmCount(), 3);
  EXPECT_TRUE(Launched().empty()) << ::testing::PrintToString(journal);
}

}  // namespace
}  // namespace lw
