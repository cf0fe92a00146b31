// Where the monitor's messages go: one timestamped line each.
#pragma once

#include <string_view>

namespace lw {

class LogSink {
 public:
  virtual ~LogSink() = default;
  // Appends the message as one line; raises an Exception when it cannot be written.
  virtual void WriteLogLine(std::string_view message) = 0;
};

}  // namespace lw
