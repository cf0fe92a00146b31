// Log lines sent to the service manager's journal as well, with their priority and the host
// and event as fields of their own, as the loop tells them, so that `journalctl -p warning`
// shows the alarms and `journalctl -p notice` each outage from start to end. The log
// file is written first and exactly as always.
#pragma once

#include <string>
#include <string_view>

#include "log_sink.h"
#include "os/console.h"
#include "os/system_journal.h"
#include "watch_settings.h"

namespace lw {

// The syslog priorities the journal knows.
inline constexpr int kPriorityError = 3;
inline constexpr int kPriorityWarning = 4;
inline constexpr int kPriorityInfo = 6;

inline constexpr int kPriorityNotice = 5;

// A line's priority: an unanswered probe and the alarm a warning, a program that could not be
// started and an error caught in a cycle an error, the end of an outage (its answer and the
// recovery program's start) a notice, the rest information.
int PriorityOf(LineFacts facts);

// One entry in the journal's native protocol: MESSAGE, PRIORITY, SYSLOG_IDENTIFIER=lapsewarden,
// LAPSEWARDEN_HOST and, when there is one, LAPSEWARDEN_EVENT; a value with a line end in it is
// written with its length, as the protocol wants.
std::string JournalEntry(std::string_view message, LineFacts facts, const WatchSettings& settings);

// Whether log lines go to the journal: the key journal ("0" never, "1" whenever its socket is
// there), else when standard output or error are connected to it.
bool UseJournal(const WatchSettings& settings, const os::SystemJournal& journal);

// How many entries in a row a journal that failed must take before a new failure is said again:
// one that drops an entry now and then is said once, not after every recovery.
inline constexpr int kJournalSteadyEntries = 100;

class JournalLog final : public LogSink {
 public:
  JournalLog(LogSink& file, os::SystemJournal& journal, const WatchSettings& settings,
             os::Console& console)
      : file_(file), journal_(journal), settings_(settings), console_(console) {}
  // The file's line, then the journal's entry; a journal that cannot take it is said once on
  // standard error (again only after kJournalSteadyEntries taken in a row) and never stops the
  // watch.
  using LogSink::WriteLogLine;
  void WriteLogLine(std::string_view message, LineFacts facts) override;

 private:
  LogSink& file_;
  os::SystemJournal& journal_;
  const WatchSettings& settings_;
  os::Console& console_;
  bool said_ = false;       // a failure was said, and the journal has not been steady since
  int takenSinceSaid_ = 0;  // entries taken in a row since then
};

}  // namespace lw
