// Linux only: no event log of a service manager's beside the journal; nothing is reported.
#pragma once

#include "os/system_events.h"

namespace lw::os::linux_os {

class LinuxSystemEvents final : public SystemEvents {
 public:
  bool Reporting() const override { return false; }
  bool Available() const override { return false; }
  void Report(Type, std::uint32_t, std::string_view) override {}
};

}  // namespace lw::os::linux_os
