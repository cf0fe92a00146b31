// Windows only: no journal of a service manager; every question is answered "none".
#pragma once

#include "os/system_journal.h"

namespace lw::os::windows {

class WindowsSystemJournal final : public SystemJournal {
 public:
  bool StandardStreamsGoThere() const override { return false; }
  bool SocketExists() const override { return false; }
  std::string_view Absence() const override { return "Windows has no systemd journal"; }
  std::optional<std::string> Send(std::string_view) override {
    return std::string("this system has no journal");
  }
};

}  // namespace lw::os::windows
