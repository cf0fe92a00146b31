// The settings the watchdog runs with, read at start and again at each reload: the six it always
// had, and optional ones that change nothing while they are missing from the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lw {

// The ipVersion key decided: probe over that family only, or either.
inline constexpr std::int32_t kAnyIpVersion = 0;

// The journal key decided: "0", "1", or anything else.
enum JournalUse : std::int32_t {
  kJournalNever = 0,                 // the log file only
  kJournalAlways = 1,                // the journal too, when its socket is there
  kJournalAsServiceManagerSays = 2,  // the journal when standard error goes to it
};

struct WatchSettings {
  // Made once, out of line: the settings are copied and dropped in many places, and inlined
  // there, each of their texts would cost code at every one.
  WatchSettings();
  WatchSettings(const WatchSettings&);
  WatchSettings(WatchSettings&&) noexcept;
  WatchSettings& operator=(const WatchSettings&);
  WatchSettings& operator=(WatchSettings&&) noexcept;
  ~WatchSettings();

  std::string host = "localhost";
  std::int32_t normalPingInterval = 30000;  // ms pause after an answered probe
  std::int32_t failurePingInterval = 5000;  // ms pause after an unanswered probe
  std::int32_t alertInterval = 90000;       // ms of silence after which the alarm is raised
  std::int32_t beepLength = 100;            // beeps per alarm
  std::string runProgram;                   // command line started at every alarm; empty: none

  // Optional.
  std::string recoveryProgram;        // started when the host answers after alarms; empty: none
  std::int32_t runProgramRepeat = 0;  // 0: runProgram at every alarm cycle; n > 0: at most once
                                      // in n ms of an outage; negative: once an outage
  std::string metricsFile;            // metrics written there after every cycle; empty: none
  std::int32_t ipVersion = kAnyIpVersion;  // 4 or 6: that family only; kAnyIpVersion: both
  std::string sourceAddress;         // every request sent from this numeric address; empty: any
  std::string interfaceName;         // key "interface": every request sent through it
  std::int32_t probeTimeout = 1000;  // ms one probe waits for its reply, 1 to 60000
  std::string stateFile;             // where an outage is kept across restarts; empty: nowhere
  std::int32_t journal = kJournalAsServiceManagerSays;  // a JournalUse
  // The link's verdict over the most recent probes: degraded while at least lossAlarmPercent
  // of them went unanswered, or their average round trip is above latencyAlarm ms (0: that
  // figure judges nothing); degradedProgram started when it becomes so and when it ends.
  std::int32_t lossAlarmPercent = 0;
  std::int32_t latencyAlarm = 0;
  std::int32_t lossWindow = 20;
  std::string degradedProgram;
  // ms the host must answer every probe after an outage with alarms before the recovery program
  // starts; a probe unanswered within it goes on with the same outage for the programs. 0: at
  // the first answer.
  std::int32_t recoveryHoldDown = 0;
  // More targets beside host, blank-separated: each cycle probes them all at once, and counts as
  // answered when at least hostsNeeded of them answered. Empty: host alone, as always.
  std::string moreHosts;
  std::int32_t hostsNeeded = 1;

  // Not a key: the shortest cycle after an unanswered probe (no route, a name that is not
  // found, 0.0.0.0, a short probeTimeout), so that a pause below it cannot turn the watch into a
  // busy loop. Pauses of at least this much are untouched. Tests of the loop's own timing set it to
  // 0.
  std::int32_t failedCycleFloor = 100;

  // Not a key: the watch's name, the settings file's name without ".conf" (an instance's name
  // under the template unit), which tells two watches of one host apart in the metrics.
  std::string watch = "lapsewarden";

  // Whether the link is judged beside the host's silence.
  bool JudgesLink() const { return lossAlarmPercent > 0 || latencyAlarm > 0; }
  // Every target in the order of the settings: host first, then moreHosts' words.
  std::vector<std::string> Targets() const;

  bool operator==(const WatchSettings&) const = default;
};

}  // namespace lw
