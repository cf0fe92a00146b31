// Windows only: a service's PARAMCHANGE asks for a reload, its STOP for the end; a console
// program is asked for neither and reads its settings at start.
#pragma once

#include "os/reload_request.h"
#include "service_control.h"

namespace lw::os::windows {

class WindowsReloadRequest final : public ReloadRequest {
 public:
  bool Taken() override { return ServiceControl::Instance().TakeReload(); }
  bool StopAsked() override { return ServiceControl::Instance().StopAsked(); }
};

}  // namespace lw::os::windows
