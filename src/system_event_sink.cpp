/*
 * Passes a log line on to the next sink and then, where SystemEventOf finds an event in the line's
 * kind, reports the same text to the system's events with that type and ID.
 */
#include "system_event_sink.h"

namespace lw {

std::optional<SystemEvent> SystemEventOf(LineFacts facts) {
  using Kind = LineFacts::Kind;
  using Type = os::SystemEvents::Type;
  switch (facts.kind) {
    case Kind::kStart:
      return SystemEvent{Type::kInformation, 1};
    case Kind::kAlarm:
      return SystemEvent{Type::kWarning, 2};
    case Kind::kRecovery:
      return SystemEvent{Type::kInformation, 3};
    case Kind::kDegraded:
      return SystemEvent{Type::kWarning, 4};
    case Kind::kRestored:
      return SystemEvent{Type::kInformation, 5};
    case Kind::kProgramFailed:
      return SystemEvent{Type::kError, 6};
    case Kind::kException:
      return SystemEvent{Type::kError, 7};
    // These kinds yield no event, so their lines go to the next sink alone.
    case Kind::kInfo:
    case Kind::kSilence:
      break;
  }
  return std::nullopt;
}

void SystemEventSink::WriteLogLine(std::string_view message, LineFacts facts) {
  next_.WriteLogLine(message, facts);
  if (const std::optional<SystemEvent> event = SystemEventOf(facts)) {
    events_.Report(event->type, event->id, message);
  }
}

}  // namespace lw
