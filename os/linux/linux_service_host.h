// Linux only: no service manager starts the program as a service of its own kind; systemd runs
// it as it is, and tells it through the notify protocol instead.
#pragma once

#include "os/service_host.h"

namespace lw::os::linux_os {

class LinuxServiceHost final : public ServiceHost {
 public:
  std::optional<int> RunAsService(const std::function<int()>& /*work*/,
                                  std::string& problem) override {
    problem = "it runs the program as a Windows service; under systemd the units run it without";
    return std::nullopt;
  }
  Outcome Install(const std::string&, const std::optional<std::string>&) override {
    return {false,
            "a Windows service is installed so; under systemd, enable the unit instead "
            "(systemctl enable --now lapsewarden, or lapsewarden@NAME)"};
  }
  Outcome Remove(const std::string&) override {
    return {false, "a Windows service is removed so; under systemd, disable the unit instead"};
  }
};

}  // namespace lw::os::linux_os
