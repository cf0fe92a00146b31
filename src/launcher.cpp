/*
 * Checks a command line's length before handing it to the process start, and builds the variables
 * that tell a program its event.
 */
#include "launcher.h"

namespace lw {

bool LaunchProgram(os::ProcessStart& processes, const std::string& commandLine,
                   std::uint16_t showMode, const os::EnvironmentVariables& variables) {
  // Exactly 512 bytes still pass; at 513 nothing is started, and the caller gets the same false as
  // for a failed start.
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

// An empty roundTrip still gets its LAPSEWARDEN_RTT_MS entry, with an empty value, so the list has
// the same names either way.
os::EnvironmentVariables LinkVariables(std::string_view event, std::string_view host,
                                       std::int32_t lossPercent, std::string_view roundTrip) {
  return {{"LAPSEWARDEN_EVENT", std::string(event)},
          {"LAPSEWARDEN_HOST", std::string(host)},
          {"LAPSEWARDEN_LOSS_PERCENT", std::to_string(lossPercent)},
          {"LAPSEWARDEN_RTT_MS", std::string(roundTrip)}};
}

}  // namespace lw
