// The link's verdict over a window of the most recent probes: the window's counts, the verdict's
// boundaries, its lines, the degraded program with what it is told, and nothing at all without
// the keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string>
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
  } cases[] = {
      {45, 0, 9, 100, true, 45},      // exactly at the threshold
      {45, 0, 8, 100, false, 40},     // one probe less
      {100, 0, 20, 0, true, 100},     // all lost
      {0, 0, 20, 0, false, 100},      // neither set: never
      {0, 500, 0, 500000, false, 0},  // at the latency threshold: not above it
      {0, 500, 0, 500001, true, 0},  {0, 500, 20, 0, false, 100},  // no answer: no latency to judge
      {30, 500, 1, 800000, true, 5},                               // either figure is enough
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

TEST_F(LinkVerdictTest, DegradedOnceAtTheProbeThatCrossesAndRestoredOnceWhenItEnds) {
  // No verdict before the window is full, though all is lost; then degraded once; restored once
  // at the first probe after which the loss is below half.
  Run({kLost, kLost, kLost});
  EXPECT_TRUE(Lines().empty());
  Run({12500, kLost, 12500});
  Run({12500, 12500});
  EXPECT_EQ(Lines(),
            (std::vector<std::string>{
                "Link to gw degraded: 75% loss, 12.5 ms average round trip over the last 4 probes",
                "Launched link",
                "Link to gw no longer degraded: 25% loss, 12.5 ms average round trip over the last "
                "4 probes",
                "Launched link"}));
  ASSERT_EQ(launcher.environments.size(), 2u);
  EXPECT_EQ(launcher.environments[0], (os::EnvironmentVariables{{"LAPSEWARDEN_EVENT", "degraded"},
                                                                {"LAPSEWARDEN_HOST", "gw"},
                                                                {"LAPSEWARDEN_LOSS_PERCENT", "75"},
                                                                {"LAPSEWARDEN_RTT_MS", "12.5"}}));
  EXPECT_EQ(launcher.environments[1][0].second, "restored");
  EXPECT_EQ(launcher.environments[1][2].second, "25");
  // The lines' kinds, for the journal: a warning, then a notice.
  std::vector<LineFacts::Event> events;
  for (const LineFacts& facts : log.facts) {
    if (facts.event != LineFacts::Event::kNone) events.push_back(facts.event);
  }
  EXPECT_EQ(events, (std::vector<LineFacts::Event>{
                        LineFacts::Event::kDegraded, LineFacts::Event::kDegraded,
                        LineFacts::Event::kRestored, LineFacts::Event::kRestored}));
  EXPECT_EQ(state.degradedProgramStarts.started, 2u);
}

TEST_F(LinkVerdictTest, NoAnswerInTheWindowLeavesTheRoundTripOut) {
  settings.lossAlarmPercent = 100;
  launcher.starts = false;
  Run({kLost, kLost, kLost, kLost});
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Link to gw degraded: 100% loss over the last 4 "
                                               "probes",
                                               "Error running link"}));
  EXPECT_EQ(launcher.environments.at(0)[3].second, "");
  EXPECT_EQ(state.degradedProgramStarts.failed, 1u);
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
  // Restored at the first probe after which the average is not above it: (300 + 100) / 2.
  Run({300000, 300000, 100000, 100000});
  EXPECT_EQ(Lines(), (std::vector<std::string>{
                         "Link to gw degraded: 0% loss, 300 ms average round trip over the last "
                         "2 probes",
                         "Launched link",
                         "Link to gw no longer degraded: 0% loss, 200 ms average round trip over "
                         "the last 2 probes",
                         "Launched link"}));
}

TEST_F(LinkVerdictTest, WithoutTheKeysNothingIsJudged) {
  settings.lossAlarmPercent = 0;
  Run({kLost, kLost, kLost, kLost, kLost, 100});
  EXPECT_TRUE(Lines().empty());
  EXPECT_EQ(state.window.Count(), 0u);
}

TEST_F(LinkVerdictTest, AReloadThatTakesTheKeysAwayLeavesNoVerdict) {
  Run({kLost, kLost, kLost, kLost});
  ASSERT_TRUE(state.degraded);
  settings.lossAlarmPercent = 0;
  Run({kLost});
  EXPECT_FALSE(state.degraded);
  EXPECT_EQ(state.window.Count(), 0u);
  EXPECT_EQ(StatusLine(settings, state).find("degraded"), std::string::npos);
}

TEST_F(LinkVerdictTest, TheWindowCarriesOverWithTheState) {
  // A reload that keeps the host keeps the state, and with it the window and the verdict: the
  // first probe after it can decide.
  Run({kLost, kLost, kLost});
  WatchState carried = state;
  state = carried;
  Run({kLost});
  EXPECT_EQ(Lines().size(), 2u);
  // A fresh state (another host) begins with an empty window.
  state = FreshWatchState(0);
  journal.clear();
  Run({kLost, kLost, kLost});
  EXPECT_TRUE(Lines().empty());
}

// What watches the watchdog is told: the metrics' gauges and the status line, only with the keys.
TEST_F(LinkVerdictTest, TheMetricsAndTheStatusSayTheVerdict) {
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
  restored.degraded = true;
  EXPECT_EQ(StatusLine(settings, restored), "gw answered 0 s ago, degraded");
  settings.lossAlarmPercent = 0;
  const std::string without = MetricsText(settings, state, 0, 0, 0);
  EXPECT_EQ(without.find("window"), std::string::npos);
  EXPECT_EQ(without.find("degraded"), std::string::npos);
}

}  // namespace
}  // namespace lw
