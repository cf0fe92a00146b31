// Linux only: the services of a Linux system, made once for the life of the process.
#include "linux_beeper.h"
#include "linux_clock.h"
#include "linux_console.h"
#include "linux_file_replacer.h"
#include "linux_icmp_echo.h"
#include "linux_locale_items.h"
#include "linux_log_file.h"
#include "linux_module.h"
#include "linux_process_start.h"
#include "linux_service_host.h"
#include "linux_service_manager.h"
#include "linux_settings_reader.h"
#include "linux_system_check.h"
#include "linux_system_events.h"
#include "linux_system_journal.h"
#include "linux_watch_requests.h"
#include "os/system.h"
#include "raw_socket_capability.h"
#include "signal_dispositions.h"

namespace lw::os {

// The first call constructs the function's statics from top to bottom, and every call returns the
// same services object. The language runs each construction once even when threads call together,
// and destroys them in reverse, so services goes before the objects it was built from.
Services& SystemServices() {
  // The comma expression makes both calls for their effect and yields true. Standing first, it
  // runs them before any service's constructor, including the one of LinuxProcessStart, which sets
  // SIGCHLD.
  static const bool started =
      (linux_os::IgnoreDisruptiveSignals(), linux_os::KeepRawSocketCapabilityInReserve(), true);
  (void)started;
  static linux_os::LinuxClock clock;
  static linux_os::LinuxBeeper beeper;
  static linux_os::LinuxIcmpEcho icmp;
  static linux_os::LinuxProcessStart process;
  static linux_os::LinuxSettingsReader settings;
  static linux_os::LinuxLocaleItems locale;
  static linux_os::LinuxLogFile logFile;
  static linux_os::LinuxConsole console;
  static linux_os::LinuxModule module;
  static linux_os::LinuxServiceManager serviceManager;
  static linux_os::LinuxFileReplacer files;
  static linux_os::LinuxSystemCheck check;
  static linux_os::LinuxSystemJournal journal;
  static linux_os::LinuxWatchRequests requests;
  static linux_os::LinuxServiceHost serviceHost;
  static linux_os::LinuxSystemEvents events;
  // Matched by position: an added service must stand where Services expects it.
  static Services services{clock,   beeper,   icmp,        process,        settings, locale,
                           logFile, console,  module,      serviceManager, files,    check,
                           journal, requests, serviceHost, events};
  return services;
}

}  // namespace lw::os
