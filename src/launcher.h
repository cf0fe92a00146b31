// Starting the alarm program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/process_start.h"
#include "watch_services.h"

namespace lw {

inline constexpr std::size_t kMaxCommandLineLength = 512;

// True when the command line was started. A longer command line than kMaxCommandLineLength is
// refused rather than cut, since a cut one would run a different command.
bool LaunchProgram(os::ProcessStart& processes, const std::string& commandLine,
                   std::uint16_t showMode);

class ProgramLauncher final : public Launcher {
 public:
  explicit ProgramLauncher(os::ProcessStart& processes) : processes_(processes) {}
  bool LaunchProgram(const std::string& commandLine, std::uint16_t showMode) override {
    return lw::LaunchProgram(processes_, commandLine, showMode);
  }

 private:
  os::ProcessStart& processes_;
};

}  // namespace lw
