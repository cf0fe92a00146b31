/*
 * Sends each log line to the journal once the file has it. The entry is built field by field, with
 * priority and event taken from the facts passed along, not from the text. Two members carried
 * from line to line keep a run of refused entries down to one report.
 */
#include "journal_log.h"

#include <cstdint>

namespace lw {

namespace {

void AppendField(std::string& entry, std::string_view name, std::string_view value) {
  entry.append(name);
  if (value.find('\n') == std::string_view::npos) {
    entry.append("=").append(value).append("\n");
    return;
  }
  // NAME, a line end, the value's length as 64-bit little endian, the value, a line end.
  entry.append("\n");
  // Shifting out the low byte first gives little endian on any machine: a length of 300 becomes 2C
  // 01 and six zero bytes.
  std::uint64_t length = value.size();
  for (int i = 0; i < 8; ++i) {
    entry += static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  entry.append(value).append("\n");
}

}  // namespace

int PriorityOf(LineFacts facts) {
  using Kind = LineFacts::Kind;
  switch (facts.kind) {
    case Kind::kSilence:
    case Kind::kAlarm:
    case Kind::kDegraded:
      return kPriorityWarning;
    case Kind::kProgramFailed:
    case Kind::kException:
      return kPriorityError;
    case Kind::kRecovery:
    case Kind::kRestored:
      return kPriorityNotice;
    case Kind::kInfo:
    case Kind::kStart:
      break;
  }
  return kPriorityInfo;
}

std::string JournalEntry(std::string_view message, LineFacts facts, const WatchSettings& settings) {
  std::string entry;
  AppendField(entry, "MESSAGE", message);
  AppendField(entry, "PRIORITY", std::to_string(PriorityOf(facts)));
  AppendField(entry, "SYSLOG_IDENTIFIER", "lapsewarden");
  AppendField(entry, "LAPSEWARDEN_HOST", settings.host);
  const std::string_view event = EventName(facts.event);
  if (!event.empty()) AppendField(entry, "LAPSEWARDEN_EVENT", event);
  return entry;
}

bool UseJournal(const WatchSettings& settings, const os::SystemJournal& journal) {
  if (settings.journal == kJournalNever) return false;
  if (settings.journal == kJournalAlways) return journal.SocketExists();
  return journal.StandardStreamsGoThere();
}

void JournalLog::WriteLogLine(std::string_view message, LineFacts facts) {
  // An exception from the file's sink leaves here, so that line gets no journal entry.
  file_.WriteLogLine(message, facts);
  const std::optional<std::string> problem = journal_.Send(JournalEntry(message, facts, settings_));
  if (!problem) {
    // Counts only while a failure stands reported; the 100th entry taken in a row clears the flag.
    if (said_ && ++takenSinceSaid_ >= kJournalSteadyEntries) said_ = false;
    return;
  }
  // Reset before the early return, so that an unreported refusal also breaks the run: after 99
  // taken entries, counting starts over.
  takenSinceSaid_ = 0;
  if (said_) return;
  console_.WriteError("lapsewarden: the journal takes no entry (" + *problem +
                      "); the log file goes on, and the journal is tried again for every line\n");
  said_ = true;
}

}  // namespace lw
