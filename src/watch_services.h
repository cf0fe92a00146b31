// What the watch loop works with: each a small interface, so that tests can hand it fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "log_sink.h"
#include "os/beeper.h"
#include "os/clock.h"
#include "os/process_start.h"
#include "os/watch_requests.h"

namespace lw {

// One target's probe of a cycle.
struct TargetProbe {
  bool answered = false;
  std::optional<std::uint32_t> roundTripMicroseconds;  // where it was answered and measured
};

class Prober {
 public:
  virtual ~Prober() = default;
  // Whether one echo request to the host was answered. Raises nothing.
  virtual bool ProbeHost(const std::string& host) = 0;
  // The round trip of the last answered request, in microseconds, where it was measured.
  virtual std::optional<std::uint32_t> LastRoundTripMicroseconds() const { return std::nullopt; }
  // One echo request to each host, each outcome in the hosts' order: at once where the prober
  // can, one after another here. Raises nothing but what memory runs out with.
  virtual std::vector<TargetProbe> ProbeHosts(const std::vector<std::string>& hosts) {
    std::vector<TargetProbe> probes;
    probes.reserve(hosts.size());
    for (const std::string& host : hosts) {
      const bool answered = ProbeHost(host);
      probes.push_back({answered, answered ? LastRoundTripMicroseconds() : std::nullopt});
    }
    return probes;
  }
};

inline constexpr std::uint16_t kShowHidden = 0;  // the show mode of a hidden window

class Launcher {
 public:
  virtual ~Launcher() = default;
  // Whether the command line was started as a new process, with the variables in its
  // environment. Raises nothing.
  virtual bool LaunchProgram(const std::string& commandLine, std::uint16_t showMode,
                             const os::EnvironmentVariables& variables) = 0;
};

struct WatchServices {
  os::Clock& clock;
  os::Beeper& beeper;
  Prober& prober;
  Launcher& launcher;
  LogSink& log;
  // The pause's requests, which end the pause early and then the loop; none: each pause is a
  // plain sleep of the clock, and the loop never ends by itself.
  os::WatchRequests* requests = nullptr;
};

}  // namespace lw
