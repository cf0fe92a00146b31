/*
 * Decides from the arguments whether the program ends at once with an exit status or goes on to
 * watch. One pass sets flags and fills the start options, answering help, version and malformed
 * arguments as soon as they are met. Combinations are judged only after the pass, so their order
 * on the command line does not matter. What remains is a service installation or removal, a
 * settings check, or no status at all, which lets the watch run with the options gathered.
 */
#include "command_line.h"

#include "event_log.h"
#include "settings_check.h"
#include "settings_loader.h"

namespace lw {

namespace {

constexpr char kVersion[] = LAPSEWARDEN_VERSION;

// When the module yields no settings path, the bare file name stands in its place, so the help can
// still be written.
std::string Usage(os::Services& services) {
  const std::optional<std::string> settings = SettingsPath(services.module);
  return std::string(
             "usage: lapsewarden [--service] [--settings FILE] [--state-file FILE] [--check "
             "[--quiet | --strict] | --help | --version]\n"
             "       lapsewarden --install-service | --remove-service [--settings FILE]\n"
             "  without an option: watch the host of the settings file until stopped\n"
             "  --settings FILE  read FILE (from the working directory when relative) instead "
             "of the settings file beside the program; with --check too\n"
             "  --state-file FILE  keep an outage in FILE across restarts, over the settings' "
             "stateFile\n"
             "  --service        as a Windows service, started by the service manager: its "
             "log and state file in its own folder under ProgramData\n"
             "  --install-service  create the Windows service of the settings file, started "
             "automatically; --remove-service stops and deletes it\n"
             "  --check          read the settings as a start would, report them and what is "
             "amiss\n"
             "  --quiet          with --check: say only why a start or a reload would be "
             "refused, if it would (exit status 1)\n"
             "  --strict         with --check: exit status 1 for any warning too, 0 only for "
             "no problems\n"
             "  --help           this text\n"
             "  --version        the program's version\n"
             "settings: ") +
         settings.value_or(kSettingsFileName) + "\nlog: " + kLogFileName +
         " in the working directory\n";
}

// Status 2 marks a misused command line, apart from the 1 that a failed service installation or
// removal returns.
int UsageError(os::Services& services, const std::string& what) {
  services.console.WriteError("lapsewarden: " + what + "; see lapsewarden --help\n");
  return 2;
}

// The service of a settings file: "lapsewarden" for the file beside the program (or another
// named lapsewarden.conf), "lapsewarden-NAME" for NAME.conf, as the watch's name goes.
int InstallOrRemove(os::Services& services, const std::optional<std::string>& settingsFile,
                    bool install) {
  const std::string watch = WatchName(settingsFile, services.module.DirectorySeparators());
  // A default-constructed WatchSettings supplies the plain watch name to compare with, so only
  // other names get the prefix.
  const std::string name = watch == WatchSettings().watch ? watch : "lapsewarden-" + watch;
  const os::ServiceHost::Outcome outcome = install
                                               ? services.serviceHost.Install(name, settingsFile)
                                               : services.serviceHost.Remove(name);
  // The host's own words are shown either way: on the error output with status 1 when it failed,
  // on the standard output with 0 when it was done.
  if (!outcome.done) {
    services.console.WriteError("lapsewarden: " + outcome.said + "\n");
    return 1;
  }
  services.console.WriteOutput("lapsewarden: " + outcome.said + "\n");
  return 0;
}

}  // namespace

// Must step over file names just as HandleCommandLine does. In "--settings --service" the second
// word is the file's name, so the answer is false. Nothing is reported here; a missing name simply
// ends the loop.
bool StartsAsService(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == "--settings" || arguments[i] == "--state-file") {
      ++i;  // a file's name, whatever it is
    } else if (arguments[i] == "--service") {
      return true;
    }
  }
  return false;
}

// The options are filled during the pass, so they may be partly set even when a status is
// returned; they are meant for use only when nothing is.
std::optional<int> HandleCommandLine(const std::vector<std::string>& arguments,
                                     os::Services& services, StartOptions& options) {
  // Where the console does not take it, "/?" falls through the whole chain and is ignored like any
  // word without a leading dash.
  const bool slashHelp = services.console.TakesSlashHelp();
  bool check = false;
  bool quiet = false;
  bool strict = false;
  bool install = false;
  bool remove = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    if (argument == "--check") {
      check = true;
    } else if (argument == "--service") {
      options.service = true;
    } else if (argument == "--install-service" || argument == "--remove-service") {
      (argument == "--install-service" ? install : remove) = true;
    } else if (argument == "--quiet") {
      quiet = true;
    } else if (argument == "--strict") {
      strict = true;
    } else if (argument == "--settings" || argument == "--state-file") {
      // The next word is taken as the file even when it begins with a dash; only a missing or
      // empty one is refused.
      if (i + 1 == arguments.size() || arguments[i + 1].empty()) {
        return UsageError(services, argument + " needs a file");
      }
      (argument == "--settings" ? options.settingsFile : options.stateFile) = arguments[++i];
    } else if (argument == "--help" || (slashHelp && argument == "/?")) {
      // Answered on the spot, so later arguments are not looked at: "--help --bogus" gives 0,
      // while "--bogus --help" gives 2.
      services.console.WriteOutput(Usage(services));
      return 0;
    } else if (argument == "--version") {
      services.console.WriteOutput(std::string("lapsewarden ") + kVersion + "\n");
      return 0;
    } else if (!argument.empty() && argument.front() == '-') {
      // The emptiness test comes before front(), which an empty string does not allow; an empty
      // argument is passed over.
      return UsageError(services, "unknown option \"" + argument + "\"");
    }
  }
  if (options.service && check)
    return UsageError(services, "--service and --check do not go together");
  if (install || remove) {
    if (install && remove) {
      return UsageError(services, "--install-service and --remove-service do not go together");
    }
    if (check || options.service || options.stateFile) {
      return UsageError(services, std::string(install ? "--install-service" : "--remove-service") +
                                      " goes with --settings alone");
    }
    return InstallOrRemove(services, options.settingsFile, install);
  }
  // A service keeps its outage in its own folder, as the units keep theirs.
  if (options.service && !options.stateFile) options.stateFile = kServiceStateFile;
  if (quiet && !check) return UsageError(services, "--quiet goes with --check");
  if (strict && !check) return UsageError(services, "--strict goes with --check");
  if (strict && quiet) return UsageError(services, "--strict and --quiet do not go together");
  if (check) {
    // The pair of strict and quiet has been refused by now, so the quiet check needs no strict
    // flag.
    return quiet ? CheckRefusals(services, options.settingsFile, options.stateFile)
                 : CheckSettings(services, options.settingsFile, options.stateFile, strict);
  }
  return std::nullopt;
}

}  // namespace lw
