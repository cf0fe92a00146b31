// Linux only: SIGHUP as the request to read the settings again, and the pause it ends.
#pragma once

#include "os/watch_requests.h"

namespace lw::os::linux_os {

class LinuxWatchRequests final : public WatchRequests {
 public:
  // Catches SIGHUP as the request from now on, except where it is a terminal's hangup.
  LinuxWatchRequests();
  void Pause(std::uint32_t milliseconds) override;
  bool ReloadTaken() override;
};

}  // namespace lw::os::linux_os
