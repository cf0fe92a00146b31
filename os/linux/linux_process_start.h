// Linux only: starts a command line with posix_spawnp in a session of its own.
#pragma once

#include "os/process_start.h"

namespace lw::os::linux_os {

class LinuxProcessStart final : public ProcessStart {
 public:
  // Ignores SIGCHLD in this process, so that started programs are reaped by the system and
  // never linger as zombies, without the monitor ever waiting.
  LinuxProcessStart();
  StartOutcome StartProcess(const std::string& commandLine, std::uint16_t showMode,
                            const EnvironmentVariables& variables) override;
};

// For the settings check: why every start of the command line would fail (it cannot be split,
// its program is not found or not executable), or nothing. A program is looked for along
// searchPath, named by whose in the text ("this shell's"), or along this process's PATH.
struct ProgramSearch {
  std::string path;
  std::string whose;
};
std::optional<std::string> CommandLineStartProblem(
    const std::string& commandLine, const std::optional<ProgramSearch>& search = std::nullopt);

}  // namespace lw::os::linux_os
