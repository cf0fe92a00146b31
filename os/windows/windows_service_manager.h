// Windows only: no service manager speaks the notify protocol; nothing is told.
#pragma once

#include "os/service_manager.h"

namespace lw::os::windows {

class WindowsServiceManager final : public ServiceManager {
 public:
  bool Listening() const override { return false; }
  std::uint64_t WatchdogMicroseconds() const override { return 0; }
  void Notify(std::string_view) override {}
  void NotifyReloading() override {}
};

}  // namespace lw::os::windows
