// A service's events in the system's event log as well (Windows' Application log): the lines
// that tell an event, not every probe's, each with the type and the fixed ID of its kind, as the
// loop tells them. The log file is written first, exactly as always.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "log_sink.h"
#include "os/system_events.h"

namespace lw {

// An event's type and ID, or nothing for a line that tells none (a probe, a pause, a program
// started at an alarm).
struct SystemEvent {
  os::SystemEvents::Type type;
  std::uint32_t id;
};
std::optional<SystemEvent> SystemEventOf(LineFacts facts);

class SystemEventSink final : public LogSink {
 public:
  SystemEventSink(LogSink& next, os::SystemEvents& events) : next_(next), events_(events) {}
  using LogSink::WriteLogLine;
  void WriteLogLine(std::string_view message, LineFacts facts) override;

 private:
  LogSink& next_;
  os::SystemEvents& events_;
};

}  // namespace lw
