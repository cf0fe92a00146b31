#include "launcher.h"

namespace lw {

bool LaunchProgram(os::ProcessStart& processes, const std::string& commandLine,
                   std::uint16_t showMode, const os::EnvironmentVariables& variables) {
  if (commandLine.size() > kMaxCommandLineLength) return false;
  // The log's line for a failed start is the described one; the cause has no place in it.
  return processes.StartProcess(commandLine, showMode, variables).started;
}

os::EnvironmentVariables ContextVariables(const ProgramContext& context) {
  return {{"LAPSEWARDEN_EVENT", std::string(context.event)},
          {"LAPSEWARDEN_HOST", std::string(context.host)},
          {"LAPSEWARDEN_SILENT_MS", std::to_string(context.silentMilliseconds)},
          {"LAPSEWARDEN_ALARM_COUNT", std::to_string(context.alarmCount)}};
}

}  // namespace lw
