// The running system's services, handed to the monitor by the program's entry.
#pragma once

#include "beeper.h"
#include "clock.h"
#include "console.h"
#include "file_replacer.h"
#include "icmp_echo.h"
#include "locale_items.h"
#include "log_file.h"
#include "module.h"
#include "process_start.h"
#include "service_host.h"
#include "service_manager.h"
#include "settings_reader.h"
#include "system_check.h"
#include "system_events.h"
#include "system_journal.h"
#include "watch_requests.h"

namespace lw::os {

struct Services {
  Clock& clock;
  Beeper& beeper;
  IcmpEcho& icmp;
  ProcessStart& process;
  SettingsReader& settings;
  LocaleItems& locale;
  LogFile& logFile;
  Console& console;
  Module& module;
  ServiceManager& serviceManager;
  FileReplacer& files;
  SystemCheck& check;  // for the settings check only
  SystemJournal& journal;
  WatchRequests& requests;
  ServiceHost& serviceHost;
  SystemEvents& events;  // a service's events, beside the log
};

// The services of the system the program was built for, created on first use.
Services& SystemServices();

}  // namespace lw::os
