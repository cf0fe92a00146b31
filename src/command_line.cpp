#include "command_line.h"

#include "event_log.h"
#include "settings_check.h"
#include "settings_loader.h"

namespace lw {

namespace {

constexpr char kVersion[] = LAPSEWARDEN_VERSION;

std::string Usage(os::Services& services) {
  const std::optional<std::string> settings = SettingsPath(services.module);
  return std::string(
             "usage: lapsewarden [--check | --help | --version]\n"
             "  without an option: watch the host of the settings file until stopped\n"
             "  --check    read the settings as a start would, report them and what is "
             "amiss\n"
             "  --help     this text\n"
             "  --version  the program's version\n"
             "settings: ") +
         settings.value_or(kSettingsFileName) + "\nlog: " + kLogFileName +
         " in the working directory\n";
}

}  // namespace

std::optional<int> HandleCommandLine(const std::vector<std::string>& arguments,
                                     os::Services& services) {
  const bool windows = services.module.DirectorySeparators().find('\\') != std::string_view::npos;
  for (const std::string& argument : arguments) {
    if (argument == "--check") return CheckSettings(services);
    if (argument == "--help" || (windows && argument == "/?")) {
      services.console.WriteOutput(Usage(services));
      return 0;
    }
    if (argument == "--version") {
      services.console.WriteOutput(std::string("lapsewarden ") + kVersion + "\n");
      return 0;
    }
    if (!argument.empty() && argument.front() == '-') {
      services.console.WriteError("lapsewarden: unknown option \"" + argument +
                                  "\"; see lapsewarden --help\n");
      return 2;
    }
  }
  return std::nullopt;
}

}  // namespace lw
