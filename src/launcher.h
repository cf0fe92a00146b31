// Starting the alarm and recovery programs: the command line checked, the event told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "os/process_start.h"
#include "watch_services.h"

namespace lw {

inline constexpr std::size_t kMaxCommandLineLength = 512;

// True when the command line was started. A longer command line than kMaxCommandLineLength is
// refused rather than cut, since a cut one would run a different command.
bool LaunchProgram(os::ProcessStart& processes, const std::string& commandLine,
                   std::uint16_t showMode, const os::EnvironmentVariables& variables = {});

// What a started program is told of the event it was started for.
struct ProgramContext {
  std::string_view event;  // "alarm" or "recovery"
  std::string_view host;   // as in the settings
  std::int32_t silentMilliseconds = 0;
  std::int32_t alarmCount = 0;
};

// The context as the variables LAPSEWARDEN_EVENT, _HOST, _SILENT_MS and _ALARM_COUNT.
os::EnvironmentVariables ContextVariables(const ProgramContext& context);

// What the degraded program is told: the event ("degraded" or "restored"), the host, and the
// window's loss in whole percent and average round trip in milliseconds ("" when no probe of
// it was answered), as LAPSEWARDEN_EVENT, _HOST, _LOSS_PERCENT and _RTT_MS.
os::EnvironmentVariables LinkVariables(std::string_view event, std::string_view host,
                                       std::int32_t lossPercent, std::string_view roundTrip);

class ProgramLauncher final : public Launcher {
 public:
  explicit ProgramLauncher(os::ProcessStart& processes) : processes_(processes) {}
  bool LaunchProgram(const std::string& commandLine, std::uint16_t showMode,
                     const os::EnvironmentVariables& variables) override {
    return lw::LaunchProgram(processes_, commandLine, showMode, variables);
  }

 private:
  os::ProcessStart& processes_;
};

}  // namespace lw
