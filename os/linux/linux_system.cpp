// POSIX only: the services of a POSIX system, made once for the life of the process.
#include "../system.h"
#include "posix_beeper.h"
#include "posix_clock.h"
#include "posix_console.h"
#include "posix_icmp_echo.h"
#include "posix_locale_items.h"
#include "posix_log_file.h"
#include "posix_process_start.h"
#include "posix_settings_reader.h"

namespace lw::os {

Services& SystemServices() {
  static posix::PosixClock clock;
  static posix::PosixBeeper beeper;
  static posix::PosixIcmpEcho icmp;
  static posix::PosixProcessStart process;
  static posix::PosixSettingsReader settings;
  static posix::PosixLocaleItems locale;
  static posix::PosixLogFile logFile;
  static posix::PosixConsole console;
  static Services services{clock, beeper, icmp, process, settings, locale, logFile, console};
  return services;
}

}  // namespace lw::os
