#include "launcher.h"

#include <array>
#include <cstring>

namespace lw {

bool LaunchProgram(os::ProcessStart& processes, const std::string& commandLine,
                   std::uint16_t showMode) {
  if (commandLine.size() > kMaxCommandLineLength) return false;
  std::array<char, kMaxCommandLineLength + 1> buffer{};
  std::memcpy(buffer.data(), commandLine.data(), commandLine.size());
  return processes.StartProcess(buffer.data(), showMode);
}

}  // namespace lw
