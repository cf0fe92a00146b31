#include "Unit1.h"

#include <new>

#include "errors.h"
#include "event_log.h"
#include "journal_log.h"
#include "launcher.h"
#include "metrics_file.h"
#include "ping.h"
#include "printable_text.h"
#include "probe_settings.h"
#include "service_notifier.h"
#include "settings_check.h"
#include "settings_loader.h"
#include "state_file.h"
#include "system_event_sink.h"
#include "watch_handover.h"
#include "watch_loop.h"

namespace lw {

namespace {

// Settings a watch can run with, and where its echo requests leave from.
struct StartSettings {
  WatchSettings settings;
  os::EchoSource source;
  std::optional<std::string> path;  // the settings file read, when there is one
  bool fromFile = false;            // that file was there and read
};

// One line on standard error where the settings hold mistakes the check would name: the watch
// starts as they say all the same, and the log is as always.
void SayMistakes(os::Services& services, const StartSettings& start) {
  if (!start.path) return;
  const SettingsMistakes mistakes = CountSettingsMistakes(services, *start.path);
  if (mistakes.count == 0) return;
  const std::string shown = PrintableText(services.settings.RealPath(*start.path));
  // The gravest said in the line itself: a watch of localhost the user never asked for.
  const std::string gravest =
      mistakes.keysOutsideMain
          ? " (its keys stand outside the first [main] section, so the host watched is "
            "localhost)"
          : "";
  services.console.WriteError("lapsewarden: the settings in " + shown + " have " +
                              std::to_string(mistakes.count) +
                              (mistakes.count == 1 ? " problem" : " problems") + gravest +
                              "; lapsewarden --check --settings " + shown + " says what\n");
}

// The settings as a start reads them; raises ESettingsError where a start is refused.
StartSettings ReadStartSettings(os::Services& services, const StartOptions& options) {
  const std::optional<std::string>& settingsFile = options.settingsFile;
  const std::optional<std::string> settingsPath =
      settingsFile ? settingsFile : FindSettingsFile(services.module, services.console);
  StartSettings start;
  start.path = settingsPath;
  start.fromFile = settingsPath && services.settings.Open(*settingsPath)->Found();
  start.settings = ReadSettingsFile(services.settings, settingsPath, &services.console,
                                    settingsFile.has_value());
  if (options.stateFile) start.settings.stateFile = *options.stateFile;
  start.settings.watch = WatchName(settingsPath, services.module.DirectorySeparators());
  // Refusals name the file the user edits, a link beside the executable resolved.
  const std::optional<std::string> shownPath =
      settingsPath ? std::optional(services.settings.RealPath(*settingsPath)) : std::nullopt;
  RefuseNegativePauses(start.settings, shownPath.value_or(kSettingsFileName));
  RefuseUnmeetableHostsNeeded(start.settings, shownPath.value_or(kSettingsFileName));
  start.source = EchoSourceOf(start.settings, shownPath.value_or(kSettingsFileName), services.icmp);
  RefuseReplacedFilesOverOwnFiles(start.settings, shownPath, services.files);
  return start;
}

// The settings read again for a reload: read until two reads in a row agree, a short pause
// apart, at most three times, so that a file an editor is still writing is not taken half.
// Raises ESettingsError where the agreed reading is refused, or where no two readings agree. A
// watch that had its settings from a file refuses a reading the defaults would stand for (the
// file missing, unreadable, without [main], its keys outside it), and one too large to hold.
StartSettings ReadSettledSettings(os::Services& services, const StartOptions& options,
                                  bool hadFile) {
  constexpr int kReads = 3;
  constexpr std::uint32_t kGapMilliseconds = 250;
  // One reading: the settings, or why a start would refuse them.
  struct Reading {
    std::optional<StartSettings> start;
    std::string refused;
    bool operator==(const Reading& other) const {
      if (start.has_value() != other.start.has_value()) return false;
      return start ? start->settings == other.start->settings : refused == other.refused;
    }
  };
  const auto read = [&] {
    Reading reading;
    try {
      reading.start = ReadStartSettings(services, options);
      if (hadFile && reading.start->path) {
        if (std::optional<std::string> refused = ReloadRefusal(services, *reading.start->path)) {
          reading.start.reset();
          reading.refused = std::move(*refused);
        }
      }
    } catch (const ESettingsError& refused) {
      reading.refused = refused.Message();
    } catch (const std::bad_alloc&) {
      reading.start.reset();
      reading.refused = "the settings file is too large to be read";
    }
    return reading;
  };
  Reading last = read();
  for (int reads = 1; reads < kReads; ++reads) {
    services.clock.Sleep(kGapMilliseconds);
    Reading next = read();
    if (next == last) {
      if (!next.start) throw ESettingsError(next.refused);
      return *next.start;
    }
    last = std::move(next);
  }
  throw ESettingsError("the settings file changed each time it was read, " +
                       std::to_string(kReads) + " times, " + std::to_string(kGapMilliseconds) +
                       " ms apart");
}

// The settings the metrics are labelled from: the host and the watch's name as UTF-8, from the
// system's encoding that they were read in.
WatchSettings InUtf8(const WatchSettings& settings, os::SettingsReader& reader) {
  WatchSettings labelled = settings;
  labelled.host = reader.TextAsUtf8(settings.host);
  labelled.moreHosts = reader.TextAsUtf8(settings.moreHosts);
  labelled.watch = reader.TextAsUtf8(settings.watch);
  return labelled;
}

// One watch with its settings, until a reload is asked for; the start line only on the first.
// Returns the watch as it ended.
EndedWatch Watch(os::Services& services, const StartSettings& start, EventLog& file,
                 const std::optional<EndedWatch>& ended, std::int64_t startedUnixMilliseconds) {
  const bool first = !ended;
  GiveUpMetricsFile(services.files, start.settings, ended);
  const WatchSettings& settings = start.settings;
  JournalLog journal(file, services.journal, settings, services.console);
  LogSink& written = UseJournal(settings, services.journal) ? static_cast<LogSink&>(journal) : file;
  SystemEventSink events(written, services.events);
  // A service's events, and on a system that has such a log, journal=1's.
  const bool toEvents = services.events.Reporting() ||
                        (settings.journal == kJournalAlways && services.events.Available());
  LogSink& log = toEvents ? static_cast<LogSink&>(events) : written;
  if (first) log.WriteLogLine("Starting...", {LineFacts::Kind::kStart, LineFacts::Event::kNone});
  ServiceNotifier notifier(services.serviceManager, settings);
  notifier.Started();

  CycleObserverList observers;
  observers.Add(notifier);
  MetricsWriter metrics(InUtf8(settings, services.settings), services.clock, services.files,
                        services.console, startedUnixMilliseconds);
  if (!settings.metricsFile.empty()) observers.Add(metrics);
  StateWriter state(settings, services.clock, services.files, services.console);
  const std::optional<WatchState> beginning =
      BeginningState(services.settings, services.clock, services.console, settings, ended);
  if (!settings.stateFile.empty()) {
    state.Begin(beginning.value_or(FreshWatchState(services.clock.TickCount())));
    observers.Add(state);
  }

  // After a reload the source of the settings before must not linger.
  if (!first || start.source.address || !start.source.interfaceName.empty()) {
    services.icmp.SetEchoSource(start.source);
  }
  EchoProbe prober(services.icmp, settings.ipVersion,
                   static_cast<std::uint32_t>(settings.probeTimeout));
  ProgramLauncher launcher(services.process);
  WatchServices watch{services.clock, services.beeper, prober, launcher, log, &services.requests};
  return {settings.host, settings.metricsFile,
          RunWatchLoop(settings, watch, &observers, beginning)};
}

}  // namespace

void RunMonitor(os::Services& services, const StartOptions& options) {
  // The regional settings are taken once, as they stand at start, before the settings file.
  DateTimeFormat format = FetchDateTimeFormat(services.locale);
  StartSettings start = ReadStartSettings(services, options);
  SayMistakes(services, start);
  EventLog file(services.logFile, services.clock, std::move(format));
  // The watchdog's start, which the metrics say through every reload.
  const std::int64_t started = services.clock.UnixTimeMilliseconds();
  std::optional<EndedWatch> ended;
  for (;;) {
    ended = Watch(services, start, file, ended, started);
    if (services.requests.StopAsked()) return;
    // A reload: the settings read again as a start would; refused, the watch goes on with the
    // ones it had, and says why. The watch itself, its outage with it, carries over.
    services.serviceManager.NotifyReloading();
    try {
      start = ReadSettledSettings(services, options, start.fromFile);
      SayMistakes(services, start);
    } catch (const ESettingsError& refused) {
      services.console.WriteError("lapsewarden: the settings read again are refused (" +
                                  refused.Message() +
                                  "); the watch goes on with the settings it had\n");
      if (services.serviceManager.Listening()) {
        services.serviceManager.Notify("STATUS=reload refused: " + refused.Message());
      }
    }
  }
}

}  // namespace lw
