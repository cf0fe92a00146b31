// The watch loop's recovery program, repeat control and the context handed to both programs.
#include <gtest/gtest.h>

#include <algorithm>

#include "fakes.h"
#include "src/errors.h"
#include "src/metrics_file.h"
#include "src/service_notifier.h"
#include "src/watch_loop.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

using test::Journal;
using test::StopLoop;

// One start as the launcher saw it: the command line and the four context variables.
struct Start {
  std::string program, event, host, silent, count;
  bool operator==(const Start&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Start& s) {
  return out << s.program << " " << s.event << " " << s.host << " " << s.silent << " " << s.count;
}

class AlarmActionsTest : public test::WatchLoopFixture {
 protected:
  AlarmActionsTest() { settings.recoveryProgram = "back"; }

  // Every start, from the journal's launches and the launcher's variables.
  std::vector<Start> Starts() const {
    std::vector<Start> starts;
    std::size_t next = 0;
    for (const std::string& entry : journal) {
      if (entry.rfind("launch ", 0) != 0) continue;
      const os::EnvironmentVariables& variables = launcher.environments.at(next++);
      EXPECT_EQ(variables.size(), 4u);
      std::map<std::string, std::string> byName(variables.begin(), variables.end());
      starts.push_back({entry.substr(7, entry.find(" show ") - 7), byName["LAPSEWARDEN_EVENT"],
                        byName["LAPSEWARDEN_HOST"], byName["LAPSEWARDEN_SILENT_MS"],
                        byName["LAPSEWARDEN_ALARM_COUNT"]});
    }
    EXPECT_EQ(next, launcher.environments.size());
    return starts;
  }

  std::size_t Count(const std::string& entry) const {
    return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
  }
};

TEST_F(AlarmActionsTest, RecoveryFollowsOnlyAnOutageWithAlarmsAndOnceWithItsContext) {
  settings.alertInterval = 35;
  // An outage without an alarm, an answer, an outage with three alarm cycles, two answers.
  Run({false, true, false, false, false, false, true, true});
  EXPECT_EQ(Starts(), (std::vector<Start>{{"alarm", "alarm", "gw", "40", "1"},
                                          {"alarm", "alarm", "gw", "50", "2"},
                                          {"alarm", "alarm", "gw", "60", "3"},
                                          {"back", "recovery", "gw", "60", "3"}}));
  // The recovery's lines sit between the answer and the pause.
  const auto answer = std::find(journal.rbegin(), journal.rend(), "log Launched back").base();
  EXPECT_EQ(Journal(answer - 4, answer + 2),
            (Journal{"probe gw", "log Ping gw successful", "launch back show 0",
                     "log Launched back", "sleep 20", "log Last good ping was 20 ms ago"}));
}

// A pause that overran after an answer (a stalled machine) raises the alarm: it opens an outage,
// so that the next answer ends it with the recovery program, and only that one.
TEST_F(AlarmActionsTest, AnAlarmAfterAnOverrunPauseBelongsToAnOutage) {
  settings.runProgramRepeat = -1;
  clock.overrun = 100;  // the first pause, after the first answer, takes 120 ms
  Run({true, true, true, true});
  EXPECT_EQ(Count("log No ping for 120ms"), 1u);
  EXPECT_EQ(Starts(), (std::vector<Start>{{"alarm", "alarm", "gw", "120", "1"},
                                          {"back", "recovery", "gw", "120", "1"}}));
}

// Each line carries what it tells, as the loop knows it: one command line for both programs (a
// mail sent down and back) is told apart by the event it was started for, and the answer that
// ends the outage is its end.
TEST_F(AlarmActionsTest, EachLineCarriesItsKindAndEvent) {
  using Kind = LineFacts::Kind;
  using Event = LineFacts::Event;
  settings.runProgram = "mail";
  settings.recoveryProgram = "mail";
  settings.runProgramRepeat = -1;
  Run({true, false, false, true, true});
  std::vector<std::pair<std::string, LineFacts>> lines;
  std::size_t next = 0;
  for (const std::string& entry : journal) {
    if (entry.rfind("log ", 0) == 0) lines.emplace_back(entry.substr(4), log.facts.at(next++));
  }
  const auto factsOf = [&](const std::string& line, int nth) {
    for (const auto& [text, facts] : lines) {
      if (text == line && nth-- == 0) return std::pair(facts.kind, facts.event);
    }
    ADD_FAILURE() << "no line " << line;
    return std::pair(Kind::kInfo, Event::kNone);
  };
  EXPECT_EQ(factsOf("Ping gw successful", 0), std::pair(Kind::kInfo, Event::kNone));
  EXPECT_EQ(factsOf("Could not ping gw :-(", 0), std::pair(Kind::kSilence, Event::kNone));
  EXPECT_EQ(factsOf("Launched mail", 0), std::pair(Kind::kInfo, Event::kAlarm));
  EXPECT_EQ(factsOf("Ping gw successful", 1), std::pair(Kind::kRecovery, Event::kRecovery));
  EXPECT_EQ(factsOf("Launched mail", 1), std::pair(Kind::kRecovery, Event::kRecovery));
  EXPECT_EQ(factsOf("Ping gw successful", 2), std::pair(Kind::kInfo, Event::kNone));
  for (const auto& [text, facts] : lines) {
    if (text.rfind("No ping for ", 0) == 0) {
      EXPECT_EQ(std::pair(facts.kind, facts.event), std::pair(Kind::kAlarm, Event::kAlarm));
    }
    if (text.rfind("Last good ping was ", 0) == 0) {
      EXPECT_EQ(std::pair(facts.kind, facts.event), std::pair(Kind::kInfo, Event::kNone));
    }
  }
}

TEST_F(AlarmActionsTest, AFailedRecoveryStartIsLoggedAndNotRetried) {
  test::FakeLauncher failing(&journal, false);
  test::FakeProber prober(&journal, {false, false, false, true, true});
  WatchServices services{clock, beeper, prober, failing, log};
  EXPECT_THROW(RunWatchLoop(settings, services), StopLoop);
  EXPECT_EQ(Count("log Error running back"), 1u);
  EXPECT_EQ(Count("log Error running alarm"), 1u);
}

TEST_F(AlarmActionsTest, AnErrorAfterTheRecoveryStartNeverStartsItTwice) {
  log.beforeWrite = [](std::string_view message) {
    if (message == "Launched back") throw EInOutError(5);
  };
  Run({false, false, false, true, true, true});
  EXPECT_EQ(Count("launch back show 0"), 1u);
  EXPECT_EQ(Count("log Exception: File access denied"), 1u);
}

TEST_F(AlarmActionsTest, AnErrorOnTheAnswersLineLeavesTheOutageToTheNextAnswer) {
  bool failed = false;
  log.beforeWrite = [&](std::string_view message) {
    if (message == "Ping gw successful" && !std::exchange(failed, true)) throw EInOutError(5);
  };
  Run({false, false, false, true, true, true});
  EXPECT_EQ(Count("launch back show 0"), 1u);
  // the skipped cycle took no pause: the answer came 30 ms after the start
  EXPECT_EQ(Starts().back(), (Start{"back", "recovery", "gw", "30", "1"}));
}

TEST_F(AlarmActionsTest, WithoutARecoveryProgramNothingIsStartedOnTheAnswer) {
  settings.recoveryProgram.clear();
  Run({false, false, false, true});
  EXPECT_EQ(Count("launch alarm show 0"), 1u);
  EXPECT_EQ(launcher.environments.size(), 1u);
}

// Beeps take time: each alarm cycle's 3 beeps add 30 ms. The recovery's silence runs from the
// last answer to this one, beeps included, not to the last "Last good ping was" line.
TEST_F(AlarmActionsTest, TheSilenceCountsTheTimeTheBeepsTook) {
  settings.beepLength = 3;
  Run({false, false, false, false, true});
  // Alarm cycles at 30 ms (then 30 ms of beeps) and at 70 ms; the answer at 100 ms.
  EXPECT_EQ(Starts(), (std::vector<Start>{{"alarm", "alarm", "gw", "30", "1"},
                                          {"alarm", "alarm", "gw", "70", "2"},
                                          {"back", "recovery", "gw", "100", "2"}}));
}

struct RepeatCase {
  std::int32_t repeat;
  std::deque<bool> answers;
  std::vector<std::string> startedAt;  // LAPSEWARDEN_SILENT_MS of each start of runProgram
};

class RepeatTest : public AlarmActionsTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatTest, HoldsRunProgramBackOnlyAsAsked) {
  settings.recoveryProgram.clear();
  settings.runProgramRepeat = GetParam().repeat;
  Run(GetParam().answers);
  std::vector<std::string> startedAt;
  for (const Start& start : Starts()) startedAt.push_back(start.silent);
  EXPECT_EQ(startedAt, GetParam().startedAt);
  // The alarm line stays on every alarm cycle; a held-back cycle logs no start.
  std::size_t alarms = 0;
  for (const std::string& entry : journal) alarms += entry.rfind("log No ping for ", 0) == 0;
  EXPECT_EQ(Count("log Launched alarm"), startedAt.size());
  EXPECT_GE(alarms, startedAt.size());
}

const std::deque<bool> kSilent(8, false);  // alarm cycles at 30, 40, ... 80 ms

INSTANTIATE_TEST_SUITE_P(
    Table, RepeatTest,
    ::testing::Values(
        RepeatCase{0, kSilent, {"30", "40", "50", "60", "70", "80"}},
        RepeatCase{20, kSilent, {"30", "50", "70"}}, RepeatCase{11, kSilent, {"30", "50", "70"}},
        RepeatCase{10, kSilent, {"30", "40", "50", "60", "70", "80"}},
        RepeatCase{-1, kSilent, {"30"}}, RepeatCase{-2147483647 - 1, kSilent, {"30"}},
        // a new outage starts it at once again
        RepeatCase{
            -1, {false, false, false, false, true, false, false, false, false}, {"30", "30"}},
        RepeatCase{1000, {false, false, false, false, true, false, false, false}, {"30", "30"}}));

}  // namespace
}  // namespace lw

namespace lw {
namespace {

// The recovery program waits for recoveryHoldDown of answers after an outage with alarms; a
// silence within the hold is the same outage for the programs.
class RecoveryHoldTest : public AlarmActionsTest {
 protected:
  RecoveryHoldTest() {
    settings.normalPingInterval = 10;
    settings.failurePingInterval = 10;
    settings.alertInterval = 15;
    settings.runProgramRepeat = -1;  // once an outage: a flap within the hold starts no second
    settings.recoveryHoldDown = 50;
  }
};

// What each cycle ends with, kept by the loop's observer.
class LastState final : public CycleObserver {
 public:
  void CycleDone(const WatchState& state) override { last = state; }
  std::optional<WatchState> last;
};

TEST_F(RecoveryHoldTest, AFlapWithinTheHoldGoesOnWithTheSameOutage) {
  // Answered at 1000; silent with two alarm cycles; answered at 1030 (the hold begins); silent
  // again at 1040 with an alarm; answered from 1050 on, the hold over at 1100.
  Run({true, false, false, true, false, true, true, true, true, true, true});
  EXPECT_EQ(Starts(), (std::vector<Start>{{"alarm", "alarm", "gw", "20", "1"},
                                          {"back", "recovery", "gw", "50", "3"}}));
  // The log is as ever: each probe's line, and the flap's alarm line.
  EXPECT_EQ(Count("log Ping gw successful"), 8u);
  EXPECT_EQ(Count("log No ping for 20ms"), 2u);
  EXPECT_EQ(Count("log No ping for 30ms"), 1u);
  // The recovery's start follows the answer that ends the hold, the last one.
  const auto last = std::find(journal.rbegin(), journal.rend(), "log Launched back").base();
  EXPECT_EQ(*(last - 3), "log Ping gw successful");
  EXPECT_EQ(std::count(last, journal.end(), "probe gw"), 0);
}

TEST_F(RecoveryHoldTest, TheAlarmProgramsCountGoesOnThroughAFlap) {
  settings.runProgramRepeat = 0;  // at every alarm cycle
  Run({true, false, false, true, false, true, true, true, true, true, true});
  EXPECT_EQ(Starts(), (std::vector<Start>{{"alarm", "alarm", "gw", "20", "1"},
                                          {"alarm", "alarm", "gw", "30", "2"},
                                          {"alarm", "alarm", "gw", "20", "3"},
                                          {"back", "recovery", "gw", "50", "3"}}));
}

TEST_F(RecoveryHoldTest, WithoutAHoldEachAnswerEndsTheOutage) {
  settings.recoveryHoldDown = 0;
  Run({true, false, false, true, false, true});
  EXPECT_EQ(Starts(), (std::vector<Start>{{"alarm", "alarm", "gw", "20", "1"},
                                          {"back", "recovery", "gw", "30", "2"},
                                          {"alarm", "alarm", "gw", "20", "1"},
                                          {"back", "recovery", "gw", "20", "1"}}));
}

TEST_F(RecoveryHoldTest, ASilenceWithoutAnAlarmHoldsNothing) {
  // Answered, one lost probe (no alarm: 10 ms after the answer, then the pause of 10), then
  // answers for longer than the hold: no outage with alarms, so no recovery to hold or start.
  settings.alertInterval = 25;
  LastState observer;
  Run({true, false, true, true, true, true, true, true, true}, &observer);
  EXPECT_TRUE(Starts().empty());
  ASSERT_TRUE(observer.last);
  EXPECT_EQ(observer.last->Phase(), WatchPhase::kAnswering);
}

// The outage's end is told once to those who read by priority (the journal): the answer that
// ends the hold, beside the recovery program's start; not each answer that ends a silence within
// the hold. The phase says where the watch stands meanwhile.
TEST_F(RecoveryHoldTest, TheOutageEndsOnceForEveryReader) {
  struct Phases final : CycleObserver {
    void CycleDone(const WatchState& state) override { phases.push_back(state.Phase()); }
    std::vector<WatchPhase> phases;
  } observer;
  Run({true, false, false, true, false, true, true, true, true, true, true}, &observer);
  std::size_t recoveries = 0;
  for (const LineFacts& facts : log.facts) {
    if (facts.event == LineFacts::Event::kRecovery) ++recoveries;
  }
  EXPECT_EQ(recoveries, 2u);  // the answer that ends the hold, and the program's start
  using P = WatchPhase;
  EXPECT_EQ(observer.phases,
            (std::vector<P>{P::kAnswering, P::kAlarmed, P::kAlarmed, P::kRecoveryHeld, P::kAlarmed,
                            P::kRecoveryHeld, P::kRecoveryHeld, P::kRecoveryHeld, P::kRecoveryHeld,
                            P::kRecoveryHeld, P::kAnswering}));
}

// Those who watch the watchdog see the hold: a gauge of its own beside the alarm's, and the
// status line with the seconds it has left.
TEST_F(RecoveryHoldTest, TheMetricsAndTheStatusSayTheHold) {
  settings.recoveryHoldDown = 5000;
  LastState observer;
  Run({true, false, false, true, true}, &observer);  // held since the answer at 1030
  ASSERT_TRUE(observer.last);
  const WatchState& held = *observer.last;
  const std::string text = MetricsText(settings, held, 0, 0, 0);
  EXPECT_NE(text.find("lapsewarden_recovery_held{host=\"gw\",watch=\"lapsewarden\"} 1\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("lapsewarden_alarm_raised{host=\"gw\",watch=\"lapsewarden\"} 0\n"),
            std::string::npos);
  // 20 ms of the 5 s gone.
  EXPECT_EQ(StatusLine(settings, held), "gw answered 0 s ago, recovery held 5 s more");
  // A silence within the hold is the outage with alarms it is for the programs.
  Run({false, false}, &observer, held);
  EXPECT_NE(MetricsText(settings, *observer.last, 0, 0, 0)
                .find("lapsewarden_alarm_raised{host=\"gw\",watch=\"lapsewarden\"} 1\n"),
            std::string::npos);
  EXPECT_EQ(StatusLine(settings, *observer.last), "gw silent for 30 ms: alarm 4");
  // Without the key, no gauge.
  settings.recoveryHoldDown = 0;
  EXPECT_EQ(MetricsText(settings, held, 0, 0, 0).find("recovery_held"), std::string::npos);
}

TEST_F(RecoveryHoldTest, AReloadThatEndsTheHoldReleasesTheRecoveryAtTheNextAnswer) {
  LastState observer;
  Run({true, false, false, true}, &observer);  // held since 1030
  ASSERT_TRUE(observer.last && observer.last->outage.held);
  EXPECT_EQ(Starts().size(), 1u);
  settings.recoveryHoldDown = 0;
  Run({true}, nullptr, observer.last);
  EXPECT_EQ(Starts().back(), (Start{"back", "recovery", "gw", "30", "2"}));
}

}  // namespace
}  // namespace lw
