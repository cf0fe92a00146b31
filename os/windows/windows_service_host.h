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
  // Failure actions: restart after 5 s, 5 s, then 60 s, the count reset after a day, also after a
  // stop with an error (a refused start's 78 among them). The events' source is the Application
  // log's, its messages EventCreate.exe's (each ID's text is the event's own).
  Outcome Install(const std::string& name, const std::optional<std::string>& settingsFile) override;
  Outcome Remove(const std::string& name) override;
};

}  // namespace lw::os::windows
