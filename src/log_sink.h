// Where the monitor's messages go: one timestamped line each, with what the line tells as the
// loop that writes it knows it, so that no sink has to read the text back.
#pragma once

#include <string_view>

namespace lw {

// What a line tells: how much it matters, and the event it belongs to, as the started programs
// are told it.
struct LineFacts {
  enum class Kind {
    kInfo,           // the start, an answer, the time since the last one, a program started
    kSilence,        // an unanswered probe
    kAlarm,          // the alarm line
    kRecovery,       // the answer that ends an outage with alarms, and the recovery program's start
    kProgramFailed,  // a program that could not be started
    kException,      // an error caught in a cycle
    kDegraded,       // the link became degraded
    kRestored,       // the link is no longer degraded, and the degraded program's start then
    kStart,          // the start line
  } kind = Kind::kInfo;
  enum class Event { kNone, kAlarm, kRecovery, kDegraded, kRestored } event = Event::kNone;
};

// An event's one name, as the programs are told it (LAPSEWARDEN_EVENT) and the journal shows it;
// empty for none.
constexpr std::string_view EventName(LineFacts::Event event) {
  switch (event) {
    case LineFacts::Event::kAlarm:
      return "alarm";
    case LineFacts::Event::kRecovery:
      return "recovery";
    case LineFacts::Event::kDegraded:
      return "degraded";
    case LineFacts::Event::kRestored:
      return "restored";
    case LineFacts::Event::kNone:
      break;
  }
  return {};
}

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Appends the message as one line; raises an Exception when it cannot be written.
  virtual void WriteLogLine(std::string_view message, LineFacts facts) = 0;
  // A line that tells nothing beyond its text.
  void WriteLogLine(std::string_view message) { WriteLogLine(message, LineFacts{}); }
};

}  // namespace lw
