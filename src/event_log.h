// The event log "lapsewarden.log" in the working directory, opened and closed for every line.
#pragma once

#include <string>

#include "date_time_format.h"
#include "log_sink.h"
#include "os/clock.h"
#include "os/log_file.h"

namespace lw {

inline constexpr char kLogFileName[] = "lapsewarden.log";

class EventLog final : public LogSink {
 public:
  EventLog(os::LogFile& files, os::Clock& clock, DateTimeFormat format);

  // Appends timestamp, blank, message and CR LF; raises EInOutError when the file cannot be
  // opened, written or closed. The first line ends a line that the file ends within.
  using LogSink::WriteLogLine;
  // The facts change nothing in the file: its lines are as they always were.
  void WriteLogLine(std::string_view message, LineFacts facts) override;

 private:
  os::LogFile& files_;
  os::Clock& clock_;
  DateTimeFormat format_;
  std::string line_;      // reused, so that a line costs no allocation once it has grown
  bool started_ = false;  // whether the first line was written
};

}  // namespace lw
