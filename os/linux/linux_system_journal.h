// Linux only: systemd's journal through its native socket, written here rather than linked
// from libsystemd, as the notify protocol is: the protocol is small and documented as stable.
#pragma once

#include "os/linux/unique_fd.h"
#include "os/system_journal.h"

namespace lw::os::linux_os {

class LinuxSystemJournal final : public SystemJournal {
 public:
  bool StandardStreamsGoThere() const override;
  bool SocketExists() const override;
  std::string_view Absence() const override { return "this system has no journal socket"; }
  std::optional<std::string> Send(std::string_view entry) override;

 private:
  UniqueFd socket_;  // opened on the first entry
};

}  // namespace lw::os::linux_os
