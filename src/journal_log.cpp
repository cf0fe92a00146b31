#include "journal_log.h"

#include <cstdint>

namespace lw {

namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void AppendField(std::string& entry, std::string_view name, std::string_view value) {
  entry.append(name);
  if (value.find('\n') == std::string_view::npos) {
    entry.append("=").append(value).append("\n");
    return;
  }
  // NAME, a line end, the value's length as 64-bit little endian, the value, a line end.
  entry.append("\n");
  std::uint64_t length = value.size();
  for (int i = 0; i < 8; ++i) {
    entry += static_cast<char>(length & 0xFF);
    length >>= 8;
  }
  entry.append(value).append("\n");
}

}  // namespace

int PriorityOf(std::string_view message) {
  if (StartsWith(message, "No ping for ") || StartsWith(message, "Could not ping ")) {
    return kPriorityWarning;
  }
  if (StartsWith(message, "Error running ") || StartsWith(message, "Exception: ")) {
    return kPriorityError;
  }
  return kPriorityInfo;
}

std::string_view EventOf(std::string_view message, const WatchSettings& settings) {
  if (StartsWith(message, "No ping for ")) return "alarm";
  for (const std::string_view start : {"Launched ", "Error running "}) {
    if (!StartsWith(message, start)) continue;
    const std::string_view program = message.substr(start.size());
    if (!settings.runProgram.empty() && program == settings.runProgram) return "alarm";
    if (!settings.recoveryProgram.empty() && program == settings.recoveryProgram) {
      return "recovery";
    }
  }
  return {};
}

std::string JournalEntry(std::string_view message, const WatchSettings& settings) {
  std::string entry;
  AppendField(entry, "MESSAGE", message);
  AppendField(entry, "PRIORITY", std::to_string(PriorityOf(message)));
  AppendField(entry, "SYSLOG_IDENTIFIER", "lapsewarden");
  AppendField(entry, "LAPSEWARDEN_HOST", settings.host);
  const std::string_view event = EventOf(message, settings);
  if (!event.empty()) AppendField(entry, "LAPSEWARDEN_EVENT", event);
  return entry;
}

bool UseJournal(const WatchSettings& settings, const os::SystemJournal& journal) {
  if (settings.journal == "0") return false;
  if (settings.journal == "1") return journal.SocketExists();
  return journal.StandardStreamsGoThere();
}

void JournalLog::WriteLogLine(std::string_view message) {
  file_.WriteLogLine(message);
  const std::optional<std::string> problem = journal_.Send(JournalEntry(message, settings_));
  if (!problem) {
    if (said_ && ++takenSinceSaid_ >= kJournalSteadyEntries) said_ = false;
    return;
  }
  takenSinceSaid_ = 0;
  if (said_) return;
  console_.WriteError("lapsewarden: the journal takes no entry (" + *problem +
                      "); the log file goes on, and the journal is tried again for every line\n");
  said_ = true;
}

}  // namespace lw
