// A watch of several targets: each cycle's verdict is the group's (hostsNeeded of them
// answered), and the outage, its alarm and its programs follow the group, once.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fakes.h"
#include "src/watch_loop.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

using test::Journal;

// Targets gw, b and c; the alarm past 25 ms of silence (three silent cycles of 10 ms).
class TargetGroupTest : public test::WatchLoopFixture {
 protected:
  TargetGroupTest() {
    settings.moreHosts = " b\tc ";
    settings.recoveryProgram = "back";
  }

  // Runs the cycles, each written as the targets' answers in order: "YYN" is gw and b
  // answered, c silent.
  Journal RunCycles(const std::vector<std::string>& cycles) {
    std::deque<bool> answers;
    for (const std::string& cycle : cycles) {
      for (const char answer : cycle) answers.push_back(answer == 'Y');
    }
    return Run(std::move(answers), &last);
  }

  std::size_t Count(const std::string& entry) const {
    return static_cast<std::size_t>(std::count(journal.begin(), journal.end(), entry));
  }

  // The value of a variable a launch was given, or nothing.
  static std::optional<std::string> Variable(const os::EnvironmentVariables& variables,
                                             const std::string& name) {
    for (const auto& [key, value] : variables) {
      if (key == name) return value;
    }
    return std::nullopt;
  }

  class LastState final : public CycleObserver {
   public:
    void CycleDone(const WatchState& state) override { this->state = state; }
    std::optional<WatchState> state;
  } last;
};

TEST_F(TargetGroupTest, TheCycleCountsAsAnsweredWhenHostsNeededOfItsTargetsAnswered) {
  struct Case {
    const char* name;
    std::int32_t hostsNeeded;
    std::string cycle;  // every cycle alike
    bool alarmed;
  };
  const Case cases[] = {
      {"any target keeps the link up", 1, "NNY", false},
      {"none answering is an outage", 1, "NNN", true},
      {"two of three with two needed", 2, "YNY", false},
      {"one of three with two needed", 2, "NYN", true},
      {"all needed, one silent", 3, "YYN", true},
      {"all needed, all answering", 3, "YYY", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    journal.clear();
    launcher.environments.clear();
    settings.hostsNeeded = c.hostsNeeded;
    RunCycles(std::vector<std::string>(6, c.cycle));
    // Each target's own line every cycle, in the settings' order.
    for (std::size_t i = 0; i < 3; ++i) {
      const std::string host = i == 0 ? "gw" : i == 1 ? "b" : "c";
      const bool answered = c.cycle[i] == 'Y';
      EXPECT_EQ(Count("log " + (answered ? "Ping " + host + " successful"
                                         : "Could not ping " + host + " :-(")),
                6u);
    }
    EXPECT_EQ(Count("log No ping for 30ms") > 0, c.alarmed);
    EXPECT_EQ(Count("launch alarm show 0") > 0, c.alarmed);
    ASSERT_TRUE(last.state);
    EXPECT_EQ(last.state->counts.probesUnanswered > 0, c.alarmed);
    // Each target's tally is its own, whatever the group's verdict.
    ASSERT_EQ(last.state->targets.size(), 3u);
    EXPECT_EQ(last.state->targets[2].host, "c");
    EXPECT_EQ(last.state->targets[2].answered, c.cycle[2] == 'Y' ? 6u : 0u);
  }
}

TEST_F(TargetGroupTest, AnOutageOfTheGroupStartsEachProgramOnceAndTellsThemWhoAnswered) {
  settings.hostsNeeded = 2;
  settings.runProgramRepeat = -1;  // once an outage
  // Two silent from the second cycle on, then all answer again.
  RunCycles({"YYY", "YNN", "YNN", "YNN", "YNN", "YYY", "YYY"});
  ASSERT_EQ(launcher.environments.size(), 2u);
  const os::EnvironmentVariables& alarm = launcher.environments[0];
  EXPECT_EQ(Variable(alarm, "LAPSEWARDEN_EVENT"), "alarm");
  EXPECT_EQ(Variable(alarm, "LAPSEWARDEN_HOST"), "gw");
  EXPECT_EQ(Variable(alarm, "LAPSEWARDEN_HOSTS"), "gw b c");
  EXPECT_EQ(Variable(alarm, "LAPSEWARDEN_ANSWERED"), "gw");
  const os::EnvironmentVariables& recovery = launcher.environments[1];
  EXPECT_EQ(Variable(recovery, "LAPSEWARDEN_EVENT"), "recovery");
  EXPECT_EQ(Variable(recovery, "LAPSEWARDEN_ANSWERED"), "gw b c");
  EXPECT_EQ(Count("launch back show 0"), 1u);
  // The answer that ends the outage is told once, on the first line that answered.
  std::size_t recoveries = 0;
  for (const LineFacts& facts : log.facts) {
    if (facts.event == LineFacts::Event::kRecovery && facts.kind == LineFacts::Kind::kRecovery) {
      ++recoveries;
    }
  }
  EXPECT_EQ(recoveries, 2u);  // the answer's line, and the recovery program's start
}

TEST_F(TargetGroupTest, AWatchOfHostAloneTellsTheProgramsNothingMore) {
  settings.moreHosts = "  ";
  Run({false, false, false, true});
  ASSERT_EQ(launcher.environments.size(), 2u);
  for (const os::EnvironmentVariables& variables : launcher.environments) {
    EXPECT_FALSE(Variable(variables, "LAPSEWARDEN_HOSTS"));
    EXPECT_FALSE(Variable(variables, "LAPSEWARDEN_ANSWERED"));
  }
}

TEST_F(TargetGroupTest, TheCyclesRoundTripIsTheOneByWhichHostsNeededHadAnswered) {
  struct Case {
    std::int32_t hostsNeeded;
    std::string cycle;
    std::optional<std::uint32_t> roundTrip;
  };
  // The probes' round trips in order: gw 300 µs, b 100 µs, c 200 µs.
  const Case cases[] = {
      {1, "YYY", 100}, {2, "YYY", 200}, {3, "YYY", 300}, {2, "YNY", 300}, {2, "NNY", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cycle + " with " + std::to_string(c.hostsNeeded) + " needed");
    journal.clear();
    settings.hostsNeeded = c.hostsNeeded;
    roundTrips = {300, 100, 200};
    // Only the answered probes' round trips count: the fake reports one for each probe.
    RunCycles({c.cycle});
    ASSERT_TRUE(last.state);
    EXPECT_EQ(last.state->counts.lastRoundTripMicroseconds, c.roundTrip);
    last.state.reset();
  }
}

TEST_F(TargetGroupTest, TheLinkIsJudgedOverTheGroupsCyclesNotOneTarget) {
  settings.runProgram.clear();
  settings.lossAlarmPercent = 50;
  settings.lossWindow = 2;
  settings.degradedProgram = "slow";
  // c never answers: alone it would be 100 % loss; the group with one needed loses nothing.
  RunCycles(std::vector<std::string>(12, "YYN"));
  EXPECT_EQ(Count("launch slow show 0"), 0u);
  ASSERT_TRUE(last.state);
  EXPECT_FALSE(last.state->link.degraded);
  // With all three needed every cycle is lost, and the group's link is degraded once.
  journal.clear();
  settings.hostsNeeded = 3;
  settings.alertInterval = 1000000;  // no outage's alarm to stop the window
  RunCycles(std::vector<std::string>(12, "YYN"));
  EXPECT_EQ(Count("launch slow show 0"), 1u);
  EXPECT_EQ(Count("log Link to gw and 2 more degraded: 100% loss over the last 2 probes"), 1u);
}

// The settings read again may reorder, add or drop targets: each tally follows its host, and a
// new target starts from nothing.
TEST_F(TargetGroupTest, EachTargetsTallyFollowsItsHostThroughAReload) {
  settings.runProgram.clear();
  RunCycles({"YYN", "YYN"});
  ASSERT_TRUE(last.state);
  WatchState carried = *last.state;
  settings.moreHosts = "c d";
  test::FakeProber prober(&journal, {true, false, true});
  WatchServices services{clock, beeper, prober, launcher, log};
  RunWatchCycle(settings, services, carried);
  ASSERT_EQ(carried.targets.size(), 3u);
  EXPECT_EQ(carried.targets[0].host, "gw");
  EXPECT_EQ(carried.targets[0].answered, 3u);
  EXPECT_EQ(carried.targets[1].host, "c");
  EXPECT_EQ(carried.targets[1].unanswered, 3u);  // its two before, and this one
  EXPECT_EQ(carried.targets[2].host, "d");
  EXPECT_EQ(carried.targets[2].answered, 1u);
  // Back to host alone: no target's tally stands for it.
  settings.moreHosts.clear();
  test::FakeProber alone(&journal, {true});
  WatchServices aloneServices{clock, beeper, alone, launcher, log};
  RunWatchCycle(settings, aloneServices, carried);
  EXPECT_TRUE(carried.targets.empty());
}

}  // namespace
}  // namespace lw
