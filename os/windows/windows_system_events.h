// Windows only: a service's events in the Application log, under its own service name as the
// source.
#pragma once

#include "os/system_events.h"
#include "service_control.h"

namespace lw::os::windows {

class WindowsSystemEvents final : public SystemEvents {
 public:
  bool Reporting() const override { return ServiceControl::Instance().Active(); }
  bool Available() const override { return true; }
  void Report(Type type, std::uint32_t id, std::string_view text) override {
    ServiceControl::Instance().LogEvent(static_cast<int>(type), id, text);
  }
};

}  // namespace lw::os::windows
