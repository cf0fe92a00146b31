// Linux only: the settings check's questions, answered with if_nametoindex, bind and access, and
// by the log's, the process start's and the settings reader's own rules.
#pragma once

#include "os/system_check.h"

namespace lw::os::linux_os {

class LinuxSystemCheck final : public SystemCheck {
 public:
  bool InterfaceExists(const std::string& name) override;
  std::optional<std::string> BindProblem(const NumericAddress& address) override;
  std::optional<std::string> CreateProblem(const std::string& directory) override;
  std::optional<std::string> LogWriteProblem(const std::string& name) override;
  std::optional<std::string> CommandLineProblem(const std::string& commandLine) override;
  SettingsLayout SettingsSectionLayout(const std::string& path,
                                       const std::string& section) override;
};

}  // namespace lw::os::linux_os
