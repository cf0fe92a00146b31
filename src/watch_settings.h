// The six settings the watchdog runs with, read once at start.
#pragma once

#include <cstdint>
#include <string>

namespace lw {

struct WatchSettings {
  std::string host = "localhost";
  std::int32_t normalPingInterval = 30000;  // ms pause after an answered probe
  std::int32_t failurePingInterval = 5000;  // ms pause after an unanswered probe
  std::int32_t alertInterval = 90000;       // ms of silence after which the alarm is raised
  std::int32_t beepLength = 100;            // beeps per alarm
  std::string runProgram;                   // command line started at every alarm; empty: none

  bool operator==(const WatchSettings&) const = default;
};

}  // namespace lw
