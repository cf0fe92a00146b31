// The program's entry: a console program that runs the monitor until an error ends it, unless
// an option asks for something else.
#include "Unit1.h"
#include "command_line.h"
#include "error_report.h"
#include "os/system.h"

int main(int argc, char** argv) {
  lw::os::Services& services = lw::os::SystemServices();
  try {
    lw::StartOptions options;
    if (const std::optional<int> status = lw::HandleCommandLine(
            std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc), services, options)) {
      return *status;
    }
    lw::RunMonitor(services, options);
  } catch (...) {
    // Caught here, so that every pending clean-up has run before the report.
    return lw::ReportEscapedError(services.console, services.module);
  }
}
