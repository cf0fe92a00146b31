// The link's verdict over a window of the most recent probes: the window's counts, the verdict's
// boundaries, its lines, the degraded program with what it is told, and nothing at all without
// the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fakes.h"
#include "src/metrics_file.h"
#include "src/probe_window.h"
#include "src/service_notifier.h"
#include "src/watch_loop.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

using test::FakeProber;
using test::Journal;

TEST(ProbeWindowTest, CountsTheMostRecentProbesOnly) {
  ProbeWindow window;
  for (int i = 0; i < 3; ++i) window.Add(std::nullopt, 4);
  EXPECT_FALSE(window.Full());
  window.Add(100, 4);
  EXPECT_TRUE(window.Full());
  EXPECT_EQ(window.Unanswered(), 3u);
  EXPECT_EQ(window.AverageMicroseconds(), 100u);
  window.Add(300, 4);  // the oldest silence drops out
  window.Add(200, 4);
  EXPECT_EQ(window.Count(), 4u);
  EXPECT_EQ(window.Unanswered(), 1u);
  EXPECT_EQ(window.AverageMicroseconds(), 200u);
  for (int i = 0; i < 4; ++i) window.Add(std::nullopt, 4);
  EXPECT_EQ(window.AverageMicroseconds(), std::nullopt);
  // A smaller window keeps the most recent; a larger one keeps all and waits to fill.
  window.Add(50, 4);
  window.Resize(2);
  EXPECT_EQ(window.Count(), 2u);
  EXPECT_EQ(window.Unanswered(), 1u);
  window.Resize(1000);
  EXPECT_EQ(window.Count(), 2u);
  EXPECT_FALSE(window.Full());
}

TEST(ProbeWindowTest, AThousandProbesWindowStaysItsSize) {
  ProbeWindow window;
  for (int i = 0; i < 10000; ++i) {
    window.Add(i % 4 == 0 ? std::nullopt : std::optional<std::uint32_t>(1000), 1000);
  }
  EXPECT_EQ(window.Count(), 1000u);
  EXPECT_EQ(window.Size(), 1000u);
  EXPECT_EQ(window.Unanswered(), 250u);
  EXPECT_EQ(window.AverageMicroseconds(), 1000u);
}

TEST(JudgeWindowTest, AtTheLossThresholdIsDegradedAndAboveTheLatencyOne) {
  const struct {
    std::int32_t lossAlarmPercent;
    std::int32_t latencyAlarm;
    int unanswered;                 // of a window of 20, the first ones
    std::uint32_t rttMicroseconds;  // of each answered one
    bool degraded;
    std::int32_t lossPercent;
    bool clear;  // below three quarters of every threshold
  } cases[] = {
      {45, 0, 9, 100, true, 45, false},      // exactly at the threshold
      {45, 0, 8, 100, false, 40, false},     // one probe less: not degraded, not clear either
      {40, 0, 6, 100, false, 30, false},     // at three quarters: not clear
      {40, 0, 5, 100, false, 25, true},      // below three quarters
      {100, 0, 20, 0, true, 100, false},     // all lost
      {0, 0, 20, 0, false, 100, true},       // neither set: never
      {0, 500, 0, 500000, false, 0, false},  // at the latency threshold: not above it
      {0, 500, 0, 500001, true, 0, false},
      {0, 500, 0, 375000, false, 0, true},   // at three quarters of the latency: clear
      {0, 500, 20, 0, false, 100, true},     // no answer: no latency to judge
      {30, 500, 1, 800000, true, 5, false},  // either figure is enough
      {30, 500, 10, 100, true, 50, false},   // by the loss
  };
  for (const auto& c : cases) {
    WatchSettings settings;
    settings.lossAlarmPercent = c.lossAlarmPercent;
    settings.latencyAlarm = c.latencyAlarm;
    ProbeWindow window;
    for (int i = 0; i < 20; ++i) {
      window.Add(i < c.unanswered ? std::nullopt : std::optional<std::uint32_t>(c.rttMicroseconds),
                 20);
    }
    const LinkFigures figures = JudgeWindow(settings, window);
    EXPECT_EQ(figures.degraded, c.degraded) << c.lossAlarmPercent << " " << c.unanswered;
    EXPECT_EQ(figures.lossPercent, c.lossPercent) << c.unanswered;
    EXPECT_EQ(figures.clear, c.clear) << c.lossAlarmPercent << " " << c.rttMicroseconds;
  }
}

TEST(MillisecondsTextTest, UpToThreeDecimals) {
  EXPECT_EQ(MillisecondsText(12500), "12.5");
  EXPECT_EQ(MillisecondsText(51), "0.051");
  EXPECT_EQ(MillisecondsText(800000), "800");
  EXPECT_EQ(MillisecondsText(0), "0");
  EXPECT_EQ(MillisecondsText(1234567), "1234.567");
}

// Cycles of the real loop against a prober that answers by a pattern, one at a time, so that
// the state between them can be looked at and carried.
class LinkVerdictTest : public test::WatchLoopFixture {
 protected:
  LinkVerdictTest() {
    settings.normalPingInterval = 10;
    settings.failurePingInterval = 10;
    settings.alertInterval = 1000000;  // the host's silence never alarms here
    settings.runProgram.clear();
    settings.lossWindow = 4;
    settings.lossAlarmPercent = 50;
    settings.degradedProgram = "link";
  }

  // Runs one cycle a probe: answered (with that round trip) or not.
  void Run(const std::vector<std::optional<std::uint32_t>>& probes) {
    for (const auto& probe : probes) {
      FakeProber prober(&journal, {probe.has_value()});
      if (probe) prober.roundTrips = {*probe};
      WatchServices services{clock, beeper, prober, launcher, log};
      RunWatchCycle(settings, services, state);
    }
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const std::string& entry : journal) {
      if (entry.starts_with("log Link") || entry.starts_with("log Launched") ||
          entry.starts_with("log Error")) {
        lines.push_back(entry.substr(4));
      }
    }
    return lines;
  }

  WatchState state = FreshWatchState(0);
};

constexpr std::nullopt_t kLost = std::nullopt;

// Probes by a pattern: 'A' answered in 12.5 ms, 'L' lost.
std::vector<std::optional<std::uint32_t>> Probes(std::string_view pattern) {
  std::vector<std::optional<std::uint32_t>> probes;
  for (const char c : pattern)
    probes.push_back(c == 'A' ? std::optional<std::uint32_t>(12500) : kLost);
  return probes;
}

TEST_F(LinkVerdictTest, DegradedOnceTwoWindowsOfJudgementsAgreeAndRestoredOnceTheyAgreeAgain) {
  // A window of 4 and a threshold of half: the verdict changes at the 8th judgement in a row
  // that calls for it. No verdict before the window is full, though all is lost.
  ASSERT_EQ(VerdictHoldJudgements(settings), 8);
  Run(Probes("LLL"));
  Run(Probes("ALLLALL"));  // seven full windows at 75 % loss
  EXPECT_TRUE(Lines().empty());
  Run(Probes("L"));
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "Link to gw degraded: 75% loss, 12.5 ms average round trip over the last 4 probes",
                "Launched link"}));
  // Restored only below three quarters of the threshold (25 % of 4 probes), eight times in a
  // row: the windows at 75 and 50 % count nothing.
  Run(Probes("AA"));
  Run(Probes("AAAAAAA"));
  EXPECT_EQ(Lines().size(), 2u);
  Run(Probes("A"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Link to gw degraded: 75% loss, 12.5 ms average round trip over the "
                         "last 4 probes",
                         "Launched link",
                         "Link to gw no longer degraded: 0% loss, 12.5 ms average round trip over "
                         "the last 4 probes",
                         "Launched link"}));
  ASSERT_EQ(launcher.environments.size(), 2u);
  EXPECT_EQ(launcher.environments[0], (os::EnvironmentVariables{{"LAPSEWARDEN_EVENT", "degraded"},
                                                                {"LAPSEWARDEN_HOST", "gw"},
                                                                {"LAPSEWARDEN_LOSS_PERCENT", "75"},
                                                                {"LAPSEWARDEN_RTT_MS", "12.5"}}));
  EXPECT_EQ(launcher.environments[1][0].second, "restored");
  EXPECT_EQ(launcher.environments[1][2].second, "0");
  // The lines' kinds, for the journal: a warning, then a notice.
  std::vector<LineFacts::Event> events;
  for (const LineFacts& facts : log.facts) {
    if (facts.event != LineFacts::Event::kNone) events.push_back(facts.event);
  }
  EXPECT_EQ(events, (std::vector<LineFacts::Event>{
                        LineFacts::Event::kDegraded, LineFacts::Event::kDegraded,
                        LineFacts::Event::kRestored, LineFacts::Event::kRestored}));
  EXPECT_EQ(state.counts.degradedProgramStarts.started, 2u);
}

TEST_F(LinkVerdictTest, OneJudgementAgainstTheChangeStartsTheCountAgain) {
  const struct {
    const char* name;
    const char* before;  // brings the verdict to where the case begins
    const char* probes;  // then these
    bool degraded;       // the verdict after them
  } cases[] = {
      // Seven windows at 75 %, one at 50 % (still degraded by the threshold: it counts), then
      // one at 25 %: the count begins anew, and seven more are not enough.
      {"a crossing broken once", "", "LLLLLLLAAALLLLLLL", false},
      {"the crossing held", "", "LLLLLLLLLLL", true},
      // Degraded, then the windows below the clear mark broken by one at 50 %: a dip below
      // the threshold that is not clear keeps the link degraded.
      {"a clear broken by a dip", "LLLLLLLLLLL", "AAAAAAAALLAAAAAAA", true},
      {"a clear held", "LLLLLLLLLLL", "AAAAAAAAAAA", false},
  };
  for (const auto& c : cases) {
    state = FreshWatchState(0);
    Run(Probes(c.before));
    Run(Probes(c.probes));
    EXPECT_EQ(state.link.degraded, c.degraded) << c.name;
  }
}

// A host that is down is an outage, not a failing link: its alarm and recovery tell it, and no
// degraded verdict is given for the same silence; one given before stands through it.
TEST_F(LinkVerdictTest, AnOutageWithAnAlarmIsNotALinkVerdict) {
  settings.alertInterval = 25;
  settings.runProgram = "alarm";
  Run(Probes("A"));
  Run(Probes("LLLLLLLLLLLLLLLLLLLL"));  // the alarm from the third on
  const std::vector<std::string> lines = Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Launched link"), 0);
  EXPECT_GT(std::count(lines.begin(), lines.end(), "Launched alarm"), 0);
  EXPECT_FALSE(state.link.degraded);
  EXPECT_EQ(state.link.window.Count(), 0u);  // the outage's silence is not the link's
  Run(Probes("AAAAAAAAAAAA"));
  EXPECT_FALSE(state.link.degraded);
  EXPECT_EQ(state.link.window.Unanswered(), 0u);
  // Degraded before the outage: degraded through it and after it, until the windows clear.
  settings.alertInterval = 1000000;
  Run(Probes("LALALALALALALALALALA"));
  ASSERT_TRUE(state.link.degraded);
  settings.alertInterval = 25;
  Run(Probes("LLLLLLLLLLLLLLLLLLLL"));
  EXPECT_TRUE(state.link.degraded);
  Run(Probes("AAAAAAAAAAA"));
  EXPECT_FALSE(state.link.degraded);
}

TEST_F(LinkVerdictTest, AnAnswerWithoutARoundTripIsAnAnswer) {
  // A prober that measures no round trip: four answers are no loss at all.
  Run({std::nullopt});  // a loss, to have the window hold a silence
  for (int i = 0; i < 4; ++i) {
    FakeProber prober(&journal, {true});
    WatchServices services{clock, beeper, prober, launcher, log};
    RunWatchCycle(settings, services, state);
  }
  EXPECT_EQ(state.link.window.Unanswered(), 0u);
  EXPECT_EQ(JudgeWindow(settings, state.link.window).lossPercent, 0);
}

TEST_F(LinkVerdictTest, NoAnswerInTheWindowLeavesTheRoundTripOut) {
  settings.lossAlarmPercent = 100;
  launcher.starts = false;
  Run(Probes("LLLLLLLLLLL"));
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Link to gw degraded: 100% loss over the last 4 "
                                               "probes",
                                               "Error running link"}));
  EXPECT_EQ(launcher.environments.at(0)[3].second, "");
  EXPECT_EQ(state.counts.degradedProgramStarts.failed, 1u);
  // A failed start is an error for the journal, with the event it was for.
  const auto failed = std::find_if(log.facts.begin(), log.facts.end(), [](const LineFacts& f) {
    return f.kind == LineFacts::Kind::kProgramFailed;
  });
  ASSERT_NE(failed, log.facts.end());
  EXPECT_EQ(failed->event, LineFacts::Event::kDegraded);
}

TEST_F(LinkVerdictTest, ALateLinkIsDegradedByItsLatency) {
  settings.lossAlarmPercent = 0;
  settings.latencyAlarm = 250;
  settings.lossWindow = 2;
  // Four judgements above 250 ms; restored after four at 187.5 ms or less, not at 200 ms.
  Run({300000, 300000, 300000, 300000, 300000});
  Run({100000, 100000, 100000, 100000, 100000, 100000});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Link to gw degraded: 0% loss, 300 ms average round trip over the last "
                         "2 probes",
                         "Launched link",
                         "Link to gw no longer degraded: 0% loss, 100 ms average round trip over "
                         "the last 2 probes",
                         "Launched link"}));
  EXPECT_EQ(StatusLine(settings, state).find("degraded"), std::string::npos);
  Run({300000, 300000, 300000, 300000, 300000});
  // The status names the figure that crossed.
  EXPECT_EQ(StatusLine(settings, state),
            "gw answered 0 s ago (round trip 300.000 ms), degraded: 300 ms average round trip");
}

// A day of steady random loss at the default pauses (30 s after an answer, 5 s after a loss)
// with lossAlarmPercent=30 and lossWindow=20: how often the degraded program starts, and how
// soon a heavy loss is told. Each rate over several seeds, the worst counted.
class RandomLossTest : public LinkVerdictTest {
 protected:
  RandomLossTest() {
    settings.normalPingInterval = 30000;
    settings.failurePingInterval = 5000;
    settings.lossWindow = 20;
    settings.lossAlarmPercent = 30;
  }
  struct Day {
    std::uint64_t starts = 0;          // of the degraded program
    std::optional<int> firstDegraded;  // the probe at which the link was first told degraded
  };
  // The watch's pauses add up to a day at lossPermille loss.
  Day RunDay(int lossPermille, std::uint32_t seed) {
    state = FreshWatchState(clock.tick);
    journal.clear();
    std::mt19937 random(seed);
    const std::uint32_t end = clock.tick + 86400000u;
    Day day;
    for (int probe = 1; static_cast<std::int32_t>(end - clock.tick) > 0; ++probe) {
      const bool lost = static_cast<int>(random() % 1000) < lossPermille;
      Run({lost ? kLost : std::optional<std::uint32_t>(20000)});
      if (state.link.degraded && !day.firstDegraded) day.firstDegraded = probe;
    }
    day.starts = state.counts.degradedProgramStarts.started;
    return day;
  }
};

TEST_F(RandomLossTest, ASteadyLossBelowTheThresholdStartsTheProgramSeldomAndAHeavyOneIsToldSoon) {
  const struct {
    int lossPermille;
    std::uint64_t mostStarts;  // a day, at the worst of the seeds
    int toldWithin;            // probes after the loss began, at the worst; 0: not asked
  } cases[] = {
      {100, 0, 0},
      {200, 5, 0},
      {400, 0, 20 + 10 * 20},  // 40 %: the window, then a few more at the worst seen
      {600, 1, 20 + 40},       // 60 %: the window, then two more
  };
  for (const auto& c : cases) {
    for (std::uint32_t seed = 1; seed <= 10; ++seed) {
      const Day day = RunDay(c.lossPermille, seed);
      if (c.mostStarts > 0 || c.lossPermille <= 200) {
        EXPECT_LE(day.starts, c.mostStarts) << c.lossPermille << " seed " << seed;
      }
      if (c.toldWithin > 0) {
        ASSERT_TRUE(day.firstDegraded) << c.lossPermille << " seed " << seed;
        EXPECT_LE(*day.firstDegraded, c.toldWithin) << c.lossPermille << " seed " << seed;
      }
    }
  }
}

TEST_F(LinkVerdictTest, WithoutTheKeysNothingIsJudged) {
  settings.lossAlarmPercent = 0;
  Run({kLost, kLost, kLost, kLost, kLost, 100});
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(state.link.window.Count(), 0u);
}

TEST_F(LinkVerdictTest, AReloadThatTakesTheKeysAwayEndsTheVerdictAsRestored) {
  Run(Probes("LLLLLLLLLLL"));
  ASSERT_TRUE(state.link.degraded);
  journal.clear();
  const std::size_t before = log.facts.size();
  settings.lossAlarmPercent = 0;
  Run({kLost});
  EXPECT_FALSE(state.link.degraded);
  EXPECT_EQ(state.link.window.Count(), 0u);
  EXPECT_EQ(StatusLine(settings, state).find("degraded"), std::string::npos);
  // What the degraded program opened is closed, once, by a line that is a notice.
  // The probe's line, the verdict's, the program's, the pause's.
  ASSERT_EQ(log.facts.size(), before + 4);
  EXPECT_EQ(log.facts[before + 1].event, LineFacts::Event::kRestored);
  EXPECT_EQ(log.facts[before + 1].kind, LineFacts::Kind::kRestored);
  Run({kLost, 100});
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{"Link to gw no longer degraded: the link is no longer judged",
                                      "Launched link"}));
  EXPECT_EQ(launcher.environments.back()[0].second, "restored");
}

TEST_F(LinkVerdictTest, TheWindowCarriesOverWithTheState) {
  // A reload that keeps the host keeps the state, and with it the window and the verdict: the
  // first probe after it can decide.
  Run(Probes("LLLLLLLLLL"));
  WatchState carried = state;
  state = carried;
  Run({kLost});
  EXPECT_EQ(Lines().size(), 2u);
  // A fresh state (another host) begins with an empty window.
  state = FreshWatchState(0);
  journal.clear();
  Run(Probes("LLLLLLLLLL"));
  EXPECT_TRUE(Lines().empty());
}

// What watches the watchdog is told: the metrics' gauges and the status line, only with the keys.
TEST_F(LinkVerdictTest, TheMetricsAndTheStatusSayTheVerdict) {
  Run(Probes("LLLLLLLLLLL"));
  Run({kLost, kLost, 1500, kLost});
  const std::string text = MetricsText(settings, state, 0, 0, 0);
  for (const char* line :
       {"lapsewarden_window_probes{host=\"gw\",watch=\"lapsewarden\"} 4\n",
        "lapsewarden_window_loss_ratio{host=\"gw\",watch=\"lapsewarden\"} 0.750\n",
        "lapsewarden_window_rtt_seconds{host=\"gw\",watch=\"lapsewarden\"} 0.001500\n",
        "lapsewarden_link_degraded{host=\"gw\",watch=\"lapsewarden\"} 1\n",
        "lapsewarden_program_starts_total{host=\"gw\",watch=\"lapsewarden\",program="
        "\"degradedProgram\",result=\"started\"} 1\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  EXPECT_EQ(StatusLine(settings, state), "gw silent for 20 ms, degraded: 75% loss");
  // A verdict restored at a start, before the window fills again, is said without a figure.
  WatchState restored = FreshWatchState(0);
  restored.link.degraded = true;
  EXPECT_EQ(StatusLine(settings, restored), "gw answered 0 s ago, degraded");
  settings.lossAlarmPercent = 0;
  const std::string without = MetricsText(settings, state, 0, 0, 0);
  EXPECT_EQ(without.find("window"), std::string::npos);
  EXPECT_EQ(without.find("lapsewarden_link_degraded"), std::string::npos);
  EXPECT_EQ(without.find("program=\"degradedProgram\""), std::string::npos);
}

// The table of the developer's page's "A verdict that holds still": program starts a day and the
// probes until the link is first told degraded, over 20 seeds. Run by hand: core_tests
// --gtest_also_run_disabled_tests --gtest_filter='*VerdictTable*'
TEST_F(RandomLossTest, DISABLED_VerdictTable) {
  for (const int loss : {100, 200, 250, 300, 400, 600}) {
    std::uint64_t total = 0;
    std::uint64_t most = 0;
    std::vector<int> told;
    for (std::uint32_t seed = 1; seed <= 20; ++seed) {
      const Day day = RunDay(loss, seed);
      total += day.starts;
      most = std::max(most, day.starts);
      if (day.firstDegraded) told.push_back(*day.firstDegraded);
    }
    std::sort(told.begin(), told.end());
    std::printf(
        "%d%% loss: %.1f starts a day (at most %llu); told at probe %d (median), %d (worst)\n",
        loss / 10, static_cast<double>(total) / 20, static_cast<unsigned long long>(most),
        told.empty() ? 0 : told[told.size() / 2], told.empty() ? 0 : told.back());
  }
}

}  // namespace
}  // namespace lw
