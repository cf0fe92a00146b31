#include "launcher.h"

namespace lw {

bool LaunchProgram(os::ProcessStart& processes, const std::string& commandLine,
                   std::uint16_t showMode) {
  if (commandLine.size() > kMaxCommandLineLength) return false;
  return processes.StartProcess(commandLine, showMode);
}

}  // namespace lw
