// The service manager's journal, where log lines go beside the log file when the program runs
// under it: systemd's native protocol, one datagram an entry.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw::os {

class SystemJournal {
 public:
  virtual ~SystemJournal() = default;
  // Whether standard output or error is connected to the journal, as the service manager
  // says it with JOURNAL_STREAM (the device and inode of that stream).
  virtual bool StandardStreamsGoThere() const = 0;
  // Whether the journal's socket is there to send to, and what the check says where it is not
  // ("this system has no journal socket").
  virtual bool SocketExists() const = 0;
  virtual std::string_view Absence() const = 0;
  // Sends one entry, its fields already encoded, without ever waiting: what went wrong, or
  // nothing. Raises nothing.
  virtual std::optional<std::string> Send(std::string_view entry) = 0;
};

}  // namespace lw::os
