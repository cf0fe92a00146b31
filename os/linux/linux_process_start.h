// Linux only: starts a command line with posix_spawnp in a session of its own.
#pragma once

#include "os/process_start.h"

namespace lw::os::linux_os {

class LinuxProcessStart final : public ProcessStart {
 public:
  // Ignores SIGCHLD in this process, so that started programs are reaped by the system and
  // never linger as zombies, without the monitor ever waiting.
  LinuxProcessStart();
  bool StartProcess(const std::string& commandLine, std::uint16_t showMode,
                    const EnvironmentVariables& variables) override;
  std::optional<std::string> CommandLineProblem(const std::string& commandLine) override;
};

}  // namespace lw::os::linux_os
