// Windows only: the service control dispatcher, the service's entry and its control handler.
#pragma once

#include "os/service_host.h"

namespace lw::os::windows {

class WindowsServiceHost final : public ServiceHost {
 public:
  // The work runs on the service's own thread, in the service's folder under the machine's
  // ProgramData: "lapsewarden" for the service named so, "lapsewarden\NAME" for one named
  // "lapsewarden-NAME" (or any other NAME), made when missing.
  std::optional<int> RunAsService(const std::function<int()>& work, std::string& problem) override;
};

}  // namespace lw::os::windows
