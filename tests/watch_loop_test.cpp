#include "src/watch_loop.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "fakes.h"
#include "src/errors.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

using test::Journal;
using test::StopLoop;

class WatchLoopTest : public test::WatchLoopFixture {
 protected:
  WatchLoopTest() {
    settings.beepLength = 2;
    settings.runProgram = "alarm --now";
  }
};

TEST_F(WatchLoopTest, AHostThatNeverAnswersRaisesTheAlarmOnEveryCycleOnceTooLongSilent) {
  EXPECT_EQ(Run({false, false, false, false}),
            (Journal{"probe gw", "log Could not ping gw :-(", "sleep 10",
                     "log Last good ping was 10 ms ago",  //
                     "probe gw", "log Could not ping gw :-(", "sleep 10",
                     "log Last good ping was 20 ms ago",  //
                     "probe gw", "log Could not ping gw :-(", "sleep 10",
                     "log Last good ping was 30 ms ago", "log No ping for 30ms", "beep", "sleep 10",
                     "beep", "sleep 10", "launch alarm --now show 0", "log Launched alarm --now",
                     // the beeps count: 30 + 20 + 10
                     "probe gw", "log Could not ping gw :-(", "sleep 10",
                     "log Last good ping was 60 ms ago", "log No ping for 60ms", "beep", "sleep 10",
                     "beep", "sleep 10", "launch alarm --now show 0", "log Launched alarm --now"}));
}

TEST_F(WatchLoopTest, TheFirstAnswerEndsTheAlarm) {
  settings.beepLength = 0;
  settings.runProgram.clear();
  EXPECT_EQ(Run({false, false, false, true, true}), (Journal{"probe gw",
                                                             "log Could not ping gw :-(",
                                                             "sleep 10",
                                                             "log Last good ping was 10 ms ago",
                                                             "probe gw",
                                                             "log Could not ping gw :-(",
                                                             "sleep 10",
                                                             "log Last good ping was 20 ms ago",
                                                             "probe gw",
                                                             "log Could not ping gw :-(",
                                                             "sleep 10",
                                                             "log Last good ping was 30 ms ago",
                                                             "log No ping for 30ms",  //
                                                             "probe gw",
                                                             "log Ping gw successful",
                                                             "sleep 20",
                                                             "log Last good ping was 20 ms ago",  //
                                                             "probe gw",
                                                             "log Ping gw successful",
                                                             "sleep 20",
                                                             "log Last good ping was 20 ms ago"}));
}

TEST_F(WatchLoopTest, AnElapsedTimeEqualToTheAlertIntervalIsNoAlarm) {
  settings.alertInterval = 30;
  EXPECT_EQ(Run({false, false, false}).back(), "log Last good ping was 30 ms ago");
  journal.clear();
  clock.tick = 1000;
  settings.alertInterval = 29;
  EXPECT_EQ(Run({false, false, false}).back(), "log Launched alarm --now");
}

TEST_F(WatchLoopTest, AlertIntervalBelowTheNormalPauseAlarmsWhileTheHostAnswers) {
  settings.normalPingInterval = 30;
  settings.beepLength = 1;
  EXPECT_EQ(Run({true}),
            (Journal{"probe gw", "log Ping gw successful", "sleep 30",
                     "log Last good ping was 30 ms ago", "log No ping for 30ms", "beep", "sleep 10",
                     "launch alarm --now show 0", "log Launched alarm --now"}));
}

TEST_F(WatchLoopTest, BeepsLaunchAndItsLineFollowTheSettings) {
  settings.alertInterval = 5;
  struct Case {
    std::int32_t beeps;
    std::string program;
    bool starts;
    Journal alarm;  // what follows "log No ping for 10ms"
  };
  const std::vector<Case> cases = {
      {0, "alarm", true, {"launch alarm show 0", "log Launched alarm"}},
      {-1, "alarm", false, {"launch alarm show 0", "log Error running alarm"}},
      {-2147483647 - 1, "", true, {}},
      {1, "", true, {"beep", "sleep 10"}},
  };
  for (const Case& c : cases) {
    journal.clear();
    clock.tick = 0;
    settings.beepLength = c.beeps;
    settings.runProgram = c.program;
    test::FakeLauncher thisLauncher(&journal, c.starts);
    test::FakeProber prober(&journal, {false});
    WatchServices services{clock, beeper, prober, thisLauncher, log};
    EXPECT_THROW(RunWatchLoop(settings, services), StopLoop);
    Journal expected{"probe gw", "log Could not ping gw :-(", "sleep 10",
                     "log Last good ping was 10 ms ago", "log No ping for 10ms"};
    expected.insert(expected.end(), c.alarm.begin(), c.alarm.end());
    EXPECT_EQ(journal, expected) << "beeps " << c.beeps << ", program '" << c.program << "'";
  }
}

TEST_F(WatchLoopTest, PausesOfZeroFollowAtOnce) {
  settings.normalPingInterval = 0;
  settings.failurePingInterval = 0;
  EXPECT_EQ(Run({true, false}),
            (Journal{"probe gw", "log Ping gw successful", "sleep 0",
                     "log Last good ping was 0 ms ago", "probe gw", "log Could not ping gw :-(",
                     "sleep 0", "log Last good ping was 0 ms ago"}));
}

TEST_F(WatchLoopTest, ElapsedTimeSurvivesTheWrapOfTheTick) {
  clock.tick = 0xFFFFFFFAu;
  settings.alertInterval = 1000;
  const Journal journal = Run({false, false});
  EXPECT_EQ(journal[3], "log Last good ping was 10 ms ago");
  EXPECT_EQ(journal[7], "log Last good ping was 20 ms ago");
  EXPECT_EQ(clock.tick, 14u);
}

// Past 2^31 ms of silence, and past the tick's wrap at 2^32, the silence is not read as short or
// negative: it saturates at 2147483647, above every alert interval, and the alarm goes on.
TEST_F(WatchLoopTest, ASilencePastTwoToThe31AndThe32MillisecondsStaysAlarmed) {
  settings.failurePingInterval = 2147483647;
  settings.alertInterval = 90000;
  settings.beepLength = 0;
  settings.runProgram.clear();
  clock.tick = 0;
  const std::string long_silence = "log Last good ping was 2147483647 ms ago";
  const std::string alarm = "log No ping for 2147483647ms";
  const std::string silent_probe[] = {"probe gw", "log Could not ping gw :-(", "sleep 2147483647"};
  Journal expected;
  for (int cycle = 0; cycle < 3; ++cycle) {
    expected.insert(expected.end(), std::begin(silent_probe), std::end(silent_probe));
    expected.push_back(long_silence);
    expected.push_back(alarm);
  }
  EXPECT_EQ(Run({false, false, false}), expected);
  EXPECT_EQ(clock.tick, 2147483645u);  // 3 * (2^31 - 1) ms: the tick wrapped once
}

TEST_F(WatchLoopTest, AnErrorEndsTheCycleAndSkipsTheResetAndThePause) {
  log.beforeWrite = [](std::string_view message) {
    if (message.rfind("Ping", 0) == 0) throw EInOutError(5);
  };
  const Journal journal = Run({false, true, false});
  EXPECT_EQ(journal, (Journal{"probe gw", "log Could not ping gw :-(", "sleep 10",
                              "log Last good ping was 10 ms ago",  //
                              "probe gw", "log Exception: File access denied",
                              // no pause, and the last good tick stays where it was
                              "probe gw", "log Could not ping gw :-(", "sleep 10",
                              "log Last good ping was 20 ms ago"}));
}

TEST_F(WatchLoopTest, StandardLibraryErrorsAreCaughtAndLoggedToo) {
  bool thrown = false;
  log.beforeWrite = [&](std::string_view) {
    if (!std::exchange(thrown, true)) throw std::length_error("too long");
  };
  EXPECT_EQ(Run({false}), (Journal{"probe gw", "log Exception: too long"}));
}

TEST_F(WatchLoopTest, AFailingWriteOfTheHandlerEndsTheLoop) {
  log.beforeWrite = [](std::string_view) { throw EInOutError(5); };
  test::FakeProber prober(&journal, {false, false});
  WatchServices services{clock, beeper, prober, launcher, log};
  EXPECT_THROW(RunWatchLoop(settings, services), EInOutError);
  EXPECT_EQ(journal, (Journal{"probe gw"}));
}

TEST(SoundAlarmTest, BeepsTenMillisecondsApart) {
  Journal journal;
  test::FakeBeeper beeper(&journal);
  test::FakeClock clock(&journal);
  SoundAlarm(3, beeper, clock);
  EXPECT_EQ(journal, (Journal{"beep", "sleep 10", "beep", "sleep 10", "beep", "sleep 10"}));
}

// Without a terminal (a service) a beep has nowhere to sound: the alarm does not wait a second
// for a hundred of them.
TEST(SoundAlarmTest, NoWaitForBeepsThatCannotSound) {
  Journal journal;
  test::FakeBeeper beeper(&journal);
  beeper.sounds = false;
  test::FakeClock clock(&journal);
  SoundAlarm(100, beeper, clock);
  EXPECT_EQ(journal, (Journal{"beep"}));
  EXPECT_EQ(clock.tick, 0u);
}

// Records the state at the end of every cycle, and the silence it showed.
class CountingObserver final : public CycleObserver {
 public:
  void CycleDone(const WatchState& state) override {
    states.push_back(state);
    elapsed.push_back(state.elapsed);
  }
  std::vector<WatchState> states;
  std::vector<std::int32_t> elapsed;
};

TEST_F(WatchLoopTest, TellsItsObserverAfterEveryCycleAlsoOneAnErrorCutShort) {
  settings.beepLength = 0;
  log.beforeWrite = [](std::string_view message) {
    if (message == "Ping gw successful") throw EInOutError(5);
  };
  CountingObserver observer;
  Run({false, true, false}, &observer);
  EXPECT_EQ(observer.elapsed, (std::vector<std::int32_t>{10, 10, 20}));
}

// What the loop counts since the start, for the metrics: probes by their answer, alarm
// cycles, each program's starts and failed starts, the answered probes' round trips.
TEST_F(WatchLoopTest, CountsProbesAlarmsAndProgramStartsSinceTheStart) {
  settings.beepLength = 0;
  settings.recoveryProgram = "recovered";
  roundTrips = {150, 999, 999, 40000};
  const struct {
    bool programsStart;
    ProgramStarts alarms;
    ProgramStarts recoveries;
  } cases[] = {{true, {2, 0}, {1, 0}}, {false, {0, 2}, {0, 1}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.programsStart);
    launcher.starts = c.programsStart;
    CountingObserver observer;
    clock.tick = 1000;
    Run({true, false, false, true}, &observer);
    ASSERT_EQ(observer.states.size(), 4u);
    const WatchState& silent = observer.states[2];
    EXPECT_FALSE(silent.counts.lastProbeAnswered);
    EXPECT_EQ(silent.counts.lastRoundTripMicroseconds, std::optional<std::uint32_t>(150));
    const WatchState& last = observer.states.back();
    EXPECT_TRUE(last.counts.lastProbeAnswered);
    EXPECT_EQ(last.counts.probesAnswered, 2u);
    EXPECT_EQ(last.counts.probesUnanswered, 2u);
    EXPECT_EQ(last.counts.alarmCycles, 2u);
    EXPECT_EQ(last.counts.alarmProgramStarts.started, c.alarms.started);
    EXPECT_EQ(last.counts.alarmProgramStarts.failed, c.alarms.failed);
    EXPECT_EQ(last.counts.recoveryProgramStarts.started, c.recoveries.started);
    EXPECT_EQ(last.counts.recoveryProgramStarts.failed, c.recoveries.failed);
    EXPECT_EQ(last.counts.roundTrips.count, 2u);  // the unanswered probes' are not taken
    EXPECT_EQ(last.counts.roundTrips.sumMicroseconds, 40150u);
    EXPECT_EQ(last.counts.lastRoundTripMicroseconds, std::optional<std::uint32_t>(40000));
  }
}

// A probe that fails at once with a pause below the floor makes a cycle of the floor, not a busy
// loop; a probe that took its time, a pause at or above the floor, and an answered probe with
// no pause are as they always were.
TEST_F(WatchLoopTest, AFailureAtOnceWithAShortPauseLastsTheFloor) {
  settings.failedCycleFloor = 100;
  settings.alertInterval = 100000;
  settings.runProgram.clear();
  const struct {
    std::int32_t failurePause;
    std::uint32_t probeMilliseconds;  // how long the probe took
    bool answered;
    std::int32_t normalPause;
    std::string slept;
  } cases[] = {
      {0, 0, false, 0, "sleep 100"},      // the busy loop that was
      {10, 30, false, 0, "sleep 70"},     // the floor counts the probe's own time
      {0, 150, false, 0, "sleep 0"},      // a probe that waited: no floor
      {100, 0, false, 0, "sleep 100"},    // a pause at the floor: as set
      {5000, 0, false, 0, "sleep 5000"},  // the defaults: as set
      {0, 0, true, 0, "sleep 0"},         // answered with no pause: as fast as before
  };
  for (const auto& c : cases) {
    journal.clear();
    settings.failurePingInterval = c.failurePause;
    settings.normalPingInterval = c.normalPause;
    test::FakeProber prober(&journal, {c.answered});
    prober.beforeAnswer = [&] { clock.tick += c.probeMilliseconds; };
    WatchServices services{clock, beeper, prober, launcher, log};
    EXPECT_THROW(RunWatchLoop(settings, services), test::StopLoop);
    EXPECT_EQ(journal.at(2), c.slept) << c.failurePause << " " << c.probeMilliseconds;
  }
}

// The time in outages counts from the start of this process at most: an outage kept from a month
// before it adds what it lasted since, so that a rate over the first hour is no spike.
TEST(SilenceSinceStartTest, CountsFromTheStartAtMost) {
  WatchState state = FreshWatchState(5000);
  state.outage.open = true;
  state.outage.lastAnswer = -30LL * 24 * 3600 * 1000;  // restored: a month before the start
  EXPECT_EQ(state.SilenceSinceStart(5500), 500);
  state.counts.endedSilenceMilliseconds = 200;
  state.outage.open = false;
  EXPECT_EQ(state.SilenceSinceStart(9000), 200);
}

}  // namespace
}  // namespace lw
