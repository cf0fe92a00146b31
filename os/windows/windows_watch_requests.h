// Windows only: a service's PARAMCHANGE asks for a reload, its STOP for the end, and either ends
// the pause; a console program is asked for neither and reads its settings at start.
#pragma once

#include "os/watch_requests.h"
#include "service_control.h"

namespace lw::os::windows {

class WindowsWatchRequests final : public WatchRequests {
 public:
  void Pause(std::uint32_t milliseconds) override {
    ServiceControl::Instance().Pause(milliseconds);
  }
  bool ReloadTaken() override { return ServiceControl::Instance().TakeReload(); }
  bool StopAsked() override { return ServiceControl::Instance().StopAsked(); }
};

}  // namespace lw::os::windows
