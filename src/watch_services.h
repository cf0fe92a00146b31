// What the watch loop works with: each a small interface, so that tests can hand it fakes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "log_sink.h"
#include "os/beeper.h"
#include "os/clock.h"
#include "os/process_start.h"

namespace lw {

class Prober {
 public:
  virtual ~Prober() = default;
  // Whether one echo request to the host was answered. Raises nothing.
  virtual bool ProbeHost(const std::string& host) = 0;
  // The round trip of the last answered request, in microseconds, where it was measured.
  virtual std::optional<std::uint32_t> LastRoundTripMicroseconds() const { return std::nullopt; }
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
};

}  // namespace lw
