// What the service manager is told: ready, the keep-alive timeout, and a status per cycle.
#include "src/service_notifier.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "src/errors.h"

namespace lw {
namespace {

class FakeServiceManager final : public os::ServiceManager {
 public:
  bool Listening() const override { return listening; }
  std::uint64_t WatchdogMicroseconds() const override { return watchdog; }
  void Notify(std::string_view message) override { messages.emplace_back(message); }
  void NotifyReloading() override { messages.emplace_back("RELOADING=1"); }
  bool listening = true;
  std::uint64_t watchdog = 0;
  std::vector<std::string> messages;
};

WatchSettings Settings(std::int32_t normal, std::int32_t failure, std::int32_t beeps) {
  WatchSettings settings;
  settings.host = "192.0.2.1";
  settings.normalPingInterval = normal;
  settings.failurePingInterval = failure;
  settings.beepLength = beeps;
  return settings;
}

TEST(WatchdogTimeoutTest, IsTwiceTheLongestCycleTheSettingsAllow) {
  // (longer pause + 1000 ms echo + 10 ms a beep + 15000 ms margin) * 2, in microseconds
  EXPECT_EQ(WatchdogTimeoutMicroseconds(Settings(30000, 5000, 100)), 2u * 47000 * 1000);
  EXPECT_EQ(WatchdogTimeoutMicroseconds(Settings(0, 60000, -5)), 2u * 76000 * 1000);
  EXPECT_EQ(WatchdogTimeoutMicroseconds(Settings(2147483647, 0, 2147483647)),
            2u * (2147483647ull + 1000 + 21474836470ull + 15000) * 1000);
}

TEST(StatusLineTest, SaysWhenTheHostLastAnsweredOrHowLongItIsSilent) {
  const WatchSettings settings = Settings(30000, 5000, 100);
  WatchState state;
  state.elapsed = 2400;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 answered 2 s ago");
  state.counts.lastRoundTripMicroseconds = 1234;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 answered 2 s ago (round trip 1.234 ms)");
  state.counts.lastRoundTripMicroseconds = 51;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 answered 2 s ago (round trip 0.051 ms)");
  state.outage.open = true;
  state.elapsed = 60000;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 silent for 60000 ms");
  state.elapsed = 95012;
  state.outage.alarmCount = 4;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 silent for 95012 ms: alarm 4");
}

TEST(StatusLineTest, AWatchOfSeveralTargetsIsNamedByHostAndHowManyMore) {
  WatchSettings settings = Settings(30000, 5000, 100);
  settings.moreHosts = "198.51.100.7  203.0.113.10";
  WatchState state;
  state.elapsed = 2400;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 and 2 more answered 2 s ago");
  state.outage.open = true;
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 and 2 more silent for 2400 ms");
  settings.moreHosts = " \t";  // blanks alone: host alone
  EXPECT_EQ(StatusLine(settings, state), "192.0.2.1 silent for 2400 ms");
}

TEST(ServiceNotifierTest, ReadyThenTheRaisedTimeoutThenAStatusAndKeepAlivePerCycle) {
  FakeServiceManager manager;
  manager.watchdog = 30000000;
  const WatchSettings settings = Settings(100, 100, 0);  // a 16.1 s cycle at most
  ServiceNotifier notifier(manager, settings);
  notifier.Started();
  WatchState state;
  notifier.CycleDone(state);
  EXPECT_EQ(manager.messages,
            (std::vector<std::string>{"READY=1", "WATCHDOG_USEC=32200000",
                                      "STATUS=192.0.2.1 answered 0 s ago\nWATCHDOG=1"}));

  manager.messages.clear();
  manager.watchdog = 600000000;  // a longer timeout set for the unit is never lowered
  ServiceNotifier(manager, settings).Started();
  EXPECT_EQ(manager.messages, (std::vector<std::string>{"READY=1", "WATCHDOG_USEC=600000000"}));

  manager.messages.clear();
  manager.watchdog = 0;  // no watchdog: no timeout, no keep-alive
  ServiceNotifier withoutWatchdog(manager, settings);
  withoutWatchdog.Started();
  withoutWatchdog.CycleDone(state);
  EXPECT_EQ(manager.messages,
            (std::vector<std::string>{"READY=1", "STATUS=192.0.2.1 answered 0 s ago"}));

  manager.messages.clear();
  manager.listening = false;  // outside a service manager: nothing at all
  ServiceNotifier alone(manager, settings);
  alone.Started();
  alone.CycleDone(state);
  EXPECT_TRUE(manager.messages.empty());
}

// The status goes out as soon as a probe's result is logged, before the pause, and again after
// the cycle: `systemctl status` has a line before the first pause ends.
TEST(ServiceNotifierTest, TheStatusFollowsEachProbeBeforeThePause) {
  test::Journal journal;
  class JournalledManager final : public os::ServiceManager {
   public:
    explicit JournalledManager(test::Journal& journal) : journal_(journal) {}
    bool Listening() const override { return true; }
    std::uint64_t WatchdogMicroseconds() const override { return 0; }
    void Notify(std::string_view message) override {
      journal_.push_back("notify " + std::string(message));
    }
    void NotifyReloading() override {}

   private:
    test::Journal& journal_;
  } manager(journal);
  test::FakeClock clock(&journal);
  test::FakeBeeper beeper(&journal);
  test::FakeLog log(&journal);
  test::FakeLauncher launcher(&journal, true);
  test::FakeProber prober(&journal, {false, true});
  // A silence of over a second before the answer: the status after the answering probe says
  // the silence the probe ended (0 s), not the one the last line said.
  WatchSettings settings = Settings(20000, 1500, 0);
  settings.host = "gw";
  settings.failedCycleFloor = 0;  // the loop's own pauses
  WatchServices services{clock, beeper, prober, launcher, log};
  ServiceNotifier notifier(manager, settings);
  EXPECT_THROW(RunWatchLoop(settings, services, &notifier), test::StopLoop);
  EXPECT_EQ(
      journal,
      (test::Journal{"probe gw", "log Could not ping gw :-(", "notify STATUS=gw silent for 0 ms",
                     "sleep 1500", "log Last good ping was 1500 ms ago",
                     "notify STATUS=gw silent for 1500 ms", "probe gw", "log Ping gw successful",
                     "notify STATUS=gw answered 0 s ago", "sleep 20000",
                     "log Last good ping was 20000 ms ago", "notify STATUS=gw answered 20 s ago"}));
}

}  // namespace
}  // namespace lw
