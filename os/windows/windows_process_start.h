// Windows only: CreateProcessA in a new console with the window shown as asked.
#pragma once

#include "os/process_start.h"

namespace lw::os::windows {

class WindowsProcessStart final : public ProcessStart {
 public:
  StartOutcome StartProcess(const std::string& commandLine, std::uint16_t showMode,
                            const EnvironmentVariables& variables) override;
};

}  // namespace lw::os::windows
