// The program's entry: a console program that runs the monitor until an error ends it, unless
// an option asks for something else; with --service, the same under the service manager.
#include "Unit1.h"
#include "command_line.h"
#include "error_report.h"
#include "os/system.h"

namespace {

// The program's run, its exit status.
int Run(lw::os::Services& services, const std::vector<std::string>& arguments) {
  try {
    lw::StartOptions options;
    if (const std::optional<int> status = lw::HandleCommandLine(arguments, services, options)) {
      return *status;
    }
    lw::RunMonitor(services, options);
    return 0;  // the service manager asked the watch to end
  } catch (...) {
    // Caught here, so that every pending clean-up has run before the report.
    return lw::ReportEscapedError(services.console, services.module);
  }
}

}  // namespace

int main(int argc, char** argv) {
  lw::os::Services& services = lw::os::SystemServices();
  const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  if (!lw::StartsAsService(arguments)) return Run(services, arguments);
  std::string problem;
  if (const std::optional<int> status =
          services.serviceHost.RunAsService([&] { return Run(services, arguments); }, problem)) {
    return *status;
  }
  services.console.WriteError("lapsewarden: --service cannot be used here: " + problem + "\n");
  return 2;
}
