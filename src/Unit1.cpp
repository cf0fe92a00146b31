#include "Unit1.h"

#include "event_log.h"
#include "journal_log.h"
#include "launcher.h"
#include "metrics_file.h"
#include "ping.h"
#include "probe_settings.h"
#include "service_notifier.h"
#include "settings_loader.h"
#include "state_file.h"
#include "watch_loop.h"

namespace lw {

void RunMonitor(os::Services& services, const StartOptions& options) {
  const std::optional<std::string>& settingsFile = options.settingsFile;
  // The regional settings are taken once, as they stand at start, before the settings file.
  DateTimeFormat format = FetchDateTimeFormat(services.locale);
  const std::optional<std::string> settingsPath =
      settingsFile ? settingsFile : FindSettingsFile(services.module, services.console);
  WatchSettings settings = ReadSettingsFile(services.settings, settingsPath, &services.console,
                                            settingsFile.has_value());
  if (options.stateFile) settings.stateFile = *options.stateFile;
  // Refusals name the file the user edits, a link beside the executable resolved.
  const std::optional<std::string> shownPath =
      settingsPath ? std::optional(services.settings.RealPath(*settingsPath)) : std::nullopt;
  RefuseNegativePauses(settings, shownPath.value_or(kSettingsFileName));
  const os::EchoSource source =
      EchoSourceOf(settings, shownPath.value_or(kSettingsFileName), services.icmp);
  RefuseMetricsOverOwnFiles(settings, shownPath, services.files);

  EventLog file(services.logFile, services.clock, std::move(format));
  JournalLog journal(file, services.journal, settings, services.console);
  LogSink& log = UseJournal(settings, services.journal) ? static_cast<LogSink&>(journal) : file;
  log.WriteLogLine("Starting...");
  ServiceNotifier notifier(services.serviceManager, settings);
  notifier.Started();

  CycleObserverList observers;
  observers.Add(notifier);
  MetricsWriter metrics(settings, services.clock, services.files, services.console);
  if (!settings.metricsFile.empty()) observers.Add(metrics);
  StateWriter state(settings, services.clock, services.files, services.console);
  std::optional<WatchState> restored;
  if (!settings.stateFile.empty()) {
    restored = RestoreOutage(services.settings, settings.stateFile, settings.host, services.clock,
                             services.console);
    observers.Add(state);
  }

  if (source.address || !source.interfaceName.empty()) services.icmp.SetEchoSource(source);
  EchoProbe prober(services.icmp, IpVersionOf(settings),
                   static_cast<std::uint32_t>(settings.probeTimeout));
  ProgramLauncher launcher(services.process);
  WatchServices watch{services.clock, services.beeper, prober, launcher, log};
  RunWatchLoop(settings, watch, &observers, restored);
}

}  // namespace lw
