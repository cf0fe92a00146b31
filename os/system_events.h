// The system's log of events for its administrator, where a service's events go: Windows'
// Application log. On Linux the journal takes that part.
#pragma once

#include <cstdint>
#include <string_view>

namespace lw::os {

class SystemEvents {
 public:
  enum class Type { kInformation, kWarning, kError };
  virtual ~SystemEvents() = default;
  // Whether events are reported there: while the program runs as a Windows service.
  virtual bool Reporting() const = 0;
  // Whether this system has such a log at all (Windows), which journal=1 asks for outside a
  // service too.
  virtual bool Available() const = 0;
  // One event, its text in the system's encoding as the log's lines are; a failure is ignored:
  // the log file has the line.
  virtual void Report(Type type, std::uint32_t id, std::string_view text) = 0;
};

}  // namespace lw::os
