// Linux only: the settings check's questions, answered with if_nametoindex, the routing table,
// bind and access, and by the probe's, the log's, the process start's and the settings reader's
// own rules.
#pragma once

#include "os/system_check.h"

namespace lw::os::linux_os {

class LinuxSystemCheck final : public SystemCheck {
 public:
  bool InterfaceExists(const std::string& name) override;
  std::optional<std::string> InterfaceName(std::uint32_t index) override;
  std::vector<std::string> LinkLocalInterfaces() override;
  EchoSocketKind EchoSocketFor(int version) override;
  std::optional<std::string> BindProblem(const NumericAddress& address) override;
  std::optional<std::string> CreateProblem(const std::string& directory) override;
  std::optional<std::string> LogWriteProblem(const std::string& name) override;
  std::optional<std::string> CommandLineProblem(
      const std::string& commandLine, const std::optional<UnitSurroundings>& unit) override;
  std::optional<UnitSurroundings> UnitReading(const std::string& path,
                                              const std::string& besidePath) override;
  std::optional<std::string> OthersReadProblem(const std::string& path) override;
  SettingsLayout SettingsSectionLayout(const std::string& path,
                                       const std::string& section) override;
};

}  // namespace lw::os::linux_os
