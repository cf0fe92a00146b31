// What a reload hands the next watch: the same host's watch whole, another host's not at all,
// and the metrics file given up removed.
#include "src/watch_handover.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes.h"
#include "watch_loop_fixture.h"

namespace lw {
namespace {

using test::FakeProber;

// Records the files removed; every other call is not this test's.
class RemovedFiles final : public os::FileReplacer {
 public:
  std::optional<std::string> ReplaceContents(const std::string&, std::string_view) override {
    return std::nullopt;
  }
  bool SameFile(const std::string& a, const std::string& b) override { return a == b; }
  void RemoveReplaced(const std::string& path) override { removed.push_back(path); }
  std::vector<std::string> removed;
};

class HandoverTest : public test::WatchLoopFixture {
 protected:
  HandoverTest() {
    settings.normalPingInterval = 10;
    settings.failurePingInterval = 10;
    settings.alertInterval = 1000000;
    settings.runProgram.clear();
    settings.lossWindow = 4;
    settings.lossAlarmPercent = 50;
    settings.degradedProgram = "link";
  }
  void Run(WatchState& state, const std::vector<bool>& answers) {
    for (const bool answered : answers) {
      FakeProber prober(&journal, {answered});
      prober.roundTrips = {1000};
      WatchServices services{clock, beeper, prober, launcher, log};
      RunWatchCycle(settings, services, state);
    }
  }
  std::optional<WatchState> Begin(const std::optional<EndedWatch>& ended) {
    return BeginningState(reader, clock, console, settings, ended);
  }

  test::FakeSettingsReader reader;
  RemovedFiles files;
  test::FakeConsole console;
};

// The same host: the watch goes on as it was, its window and its verdict with it, so the
// degraded program is not started a second time for the same loss.
TEST_F(HandoverTest, TheSameHostGoesOnWithItsWindowAndVerdict) {
  WatchState state = FreshWatchState(clock.tick);
  Run(state, std::vector<bool>(11, false));
  ASSERT_TRUE(state.link.degraded);
  Run(state, {false, false});  // the count towards a restore under way: none yet
  const std::optional<WatchState> next = Begin(EndedWatch{"gw", "", state});
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(next->link.window, state.link.window);
  EXPECT_TRUE(next->link.degraded);
  WatchState carried = *next;
  Run(carried, std::vector<bool>(20, false));
  EXPECT_EQ(carried.counts.degradedProgramStarts.started, 1u);
  EXPECT_EQ(console.written, "");
}

TEST_F(HandoverTest, AnotherHostBeginsAfreshAndSaysWhatEnds) {
  const struct {
    const char* name;
    bool inOutage;
    bool held;
    const char* said;  // between the old host and " ends"
  } cases[] = {
      {"answering", false, false, ""},
      {"in an outage", true, false, ", in an outage,"},
      {"its recovery held", false, true, ", its recovery held,"},
  };
  for (const auto& c : cases) {
    WatchState state = FreshWatchState(clock.tick);
    state.outage.open = c.inOutage;
    if (c.held) state.outage.held = HeldRecovery{-100, 2, 0};
    console.written.clear();
    settings.host = "backup";
    EXPECT_FALSE(Begin(EndedWatch{"gw", "", state}).has_value()) << c.name;
    EXPECT_EQ(console.written, std::string("lapsewarden: the settings read again watch backup "
                                           "instead of gw; the watch of gw") +
                                   c.said + " ends and backup is watched afresh\n")
        << c.name;
  }
}

TEST_F(HandoverTest, AMetricsFileGivenUpIsRemoved) {
  const struct {
    const char* before;
    const char* now;
    bool removed;
  } cases[] = {
      {"/m/a.prom", "/m/b.prom", true},
      {"/m/a.prom", "", true},
      {"/m/a.prom", "/m/a.prom", false},
      {"", "/m/b.prom", false},
  };
  for (const auto& c : cases) {
    files.removed.clear();
    settings.metricsFile = c.now;
    GiveUpMetricsFile(files, settings, EndedWatch{"gw", c.before, FreshWatchState(0)});
    EXPECT_EQ(files.removed,
              c.removed ? std::vector<std::string>{c.before} : std::vector<std::string>{})
        << c.before << " -> " << c.now;
  }
}

}  // namespace
}  // namespace lw
