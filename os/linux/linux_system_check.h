// Linux only: the settings check's questions, answered with if_nametoindex, bind and access.
#pragma once

#include "os/system_check.h"

namespace lw::os::linux_os {

class LinuxSystemCheck final : public SystemCheck {
 public:
  bool InterfaceExists(const std::string& name) override;
  std::optional<std::string> BindProblem(const NumericAddress& address) override;
  std::optional<std::string> CreateProblem(const std::string& directory) override;
};

}  // namespace lw::os::linux_os
