// Windows only: the settings check's questions, answered with Windows Sockets, the file
// attributes and the platform's INI reader.
#pragma once

#include "os/system_check.h"
#include "program_path.h"

namespace lw::os::windows {

class WindowsSystemCheck final : public SystemCheck {
 public:
  bool InterfaceExists(const std::string& name) override;
  std::optional<std::string> InterfaceName(std::uint32_t index) override;
  // The routes are not read here: no interface is named.
  std::vector<std::string> LinkLocalInterfaces() override { return {}; }
  // IcmpSendEcho2 chooses its own way of sending.
  EchoSocketKind EchoSocketFor(int) override { return EchoSocketKind::kUnknown; }
  std::optional<std::string> BindProblem(const NumericAddress& address) override;
  std::optional<std::string> CreateProblem(const std::string& directory) override;
  // Access rights are the platform's to judge at the open: not foretold here.
  // What the log's opener refuses: a directory of its name, a read-only file.
  std::optional<std::string> LogWriteProblem(const std::string& name) override;
  // A program whose unquoted path could name more than one program, which no start runs; how
  // CreateProcessA finds a program otherwise is its own matter, not foretold here.
  std::optional<std::string> CommandLineProblem(const std::string& commandLine,
                                                const std::optional<UnitSurroundings>&) override {
    return AmbiguityProblem(FindProgramPath(commandLine, IsExistingFile));
  }
  // No service unit of the package reads settings on this system.
  std::optional<UnitSurroundings> UnitReading(const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::optional<std::string> OthersReadProblem(const std::string&) override { return std::nullopt; }
  // The keys as the platform's reader lists them; it tells neither their lines nor a second
  // section of the same name.
  SettingsLayout SettingsSectionLayout(const std::string& path,
                                       const std::string& section) override;
};

}  // namespace lw::os::windows
