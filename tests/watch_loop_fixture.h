// A watch loop run against recording fakes: a host "gw" with short pauses, the alarm past
// 25 ms of silence, and a run for as many cycles as there are answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "fakes.h"
#include "src/watch_loop.h"

namespace lw::test {

class WatchLoopFixture : public ::testing::Test {
 protected:
  WatchLoopFixture() {
    settings.host = "gw";
    settings.normalPingInterval = 20;
    settings.failurePingInterval = 10;
    settings.alertInterval = 25;
    settings.beepLength = 0;
    settings.runProgram = "alarm";
    settings.failedCycleFloor = 0;  // these runs time the loop's own pauses
    clock.tick = 1000;
  }

  // Runs the loop until the answers are used up, from restored when given; returns what
  // happened.
  Journal Run(std::deque<bool> answers, CycleObserver* observer = nullptr,
              const std::optional<WatchState>& restored = std::nullopt) {
    FakeProber prober(&journal, std::move(answers));
    prober.roundTrips = roundTrips;
    WatchServices services{clock, beeper, prober, launcher, log};
    EXPECT_THROW(RunWatchLoop(settings, services, observer, restored), StopLoop);
    return journal;
  }

  Journal journal;
  FakeClock clock{&journal};
  FakeBeeper beeper{&journal};
  FakeLog log{&journal};
  FakeLauncher launcher{&journal, true};
  std::deque<std::uint32_t> roundTrips;  // what the prober reports, probe by probe
  WatchSettings settings;
};

}  // namespace lw::test
