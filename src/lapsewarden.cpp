// The program's entry: a console program that runs the monitor until an error ends it.
#include "Unit1.h"
#include "error_report.h"
#include "os/system.h"

int main() {
  lw::os::Services& services = lw::os::SystemServices();
  try {
    lw::RunMonitor(services);
  } catch (...) {
    // Caught here, so that every pending clean-up has run before the report.
    return lw::ReportEscapedError(services.console, services.module);
  }
}
