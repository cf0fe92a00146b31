// Windows only: a service tells the service manager it is running once the watch has begun
// (READY=1 of the notify protocol); nothing else is told, and outside a service nothing at all.
#pragma once

#include <windows.h>

#include "os/service_manager.h"
#include "service_control.h"

namespace lw::os::windows {

class WindowsServiceManager final : public ServiceManager {
 public:
  bool Listening() const override { return ServiceControl::Instance().Active(); }
  std::uint64_t WatchdogMicroseconds() const override { return 0; }
  void Notify(std::string_view message) override {
    if (message.starts_with("READY=1") && !ServiceControl::Instance().StopAsked()) {
      ServiceControl::Instance().Report(SERVICE_RUNNING);
    }
  }
  void NotifyReloading() override {}
};

}  // namespace lw::os::windows
