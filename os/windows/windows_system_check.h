// Windows only: the settings check's questions, answered with Windows Sockets and the file
// attributes.
#pragma once

#include "os/system_check.h"

namespace lw::os::windows {

class WindowsSystemCheck final : public SystemCheck {
 public:
  bool InterfaceExists(const std::string& name) override;
  std::optional<std::string> BindProblem(const NumericAddress& address) override;
  std::optional<std::string> CreateProblem(const std::string& directory) override;
};

}  // namespace lw::os::windows
