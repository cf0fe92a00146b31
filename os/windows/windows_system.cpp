// Windows only: the services of a Windows system, made once for the life of the process.
#include "os/system.h"
#include "windows_beeper.h"
#include "windows_clock.h"
#include "windows_console.h"
#include "windows_file_replacer.h"
#include "windows_icmp_echo.h"
#include "windows_locale_items.h"
#include "windows_log_file.h"
#include "windows_module.h"
#include "windows_process_start.h"
#include "windows_service_host.h"
#include "windows_service_manager.h"
#include "windows_settings_reader.h"
#include "windows_system_check.h"
#include "windows_system_events.h"
#include "windows_system_journal.h"
#include "windows_watch_requests.h"

namespace lw::os {

// Builds the Windows implementation of each service on the first call and hands out the one
// Services that gathers them; later calls return the same object. Being local statics, they are
// made in the order written, once even if threads race for the first call. At exit they are
// destroyed in reverse, so services goes before the objects it was made from.
Services& SystemServices() {
  static windows::WindowsClock clock;
  static windows::WindowsBeeper beeper;
  static windows::WindowsIcmpEcho icmp;
  static windows::WindowsProcessStart process;
  static windows::WindowsSettingsReader settings;
  static windows::WindowsLocaleItems locale;
  static windows::WindowsLogFile logFile;
  static windows::WindowsConsole console;
  static windows::WindowsModule module;
  static windows::WindowsServiceManager serviceManager;
  static windows::WindowsFileReplacer files;
  static windows::WindowsSystemCheck check;
  static windows::WindowsSystemJournal journal;
  static windows::WindowsWatchRequests requests;
  static windows::WindowsServiceHost serviceHost;
  static windows::WindowsSystemEvents events;
  // The arguments go by position, so a service added above must stand here at the place Services
  // expects it.
  static Services services{clock,   beeper,   icmp,        process,        settings, locale,
                           logFile, console,  module,      serviceManager, files,    check,
                           journal, requests, serviceHost, events};
  return services;
}

}  // namespace lw::os
