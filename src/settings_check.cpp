#include "settings_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

#include "date_time_format.h"
#include "errors.h"
#include "event_log.h"
#include "integer_text.h"
#include "launcher.h"
#include "ping.h"
#include "probe_settings.h"
#include "settings_loader.h"

namespace lw {

namespace {

// A default no settings file can give: a value ends at its first NUL, and this one is \1.
constexpr char kMissing[] = "\x01";

struct Key {
  const char* name;
  bool integer;
  std::int32_t defaultNumber;
  const char* defaultText;
};

constexpr std::array<Key, 12> kKeys = {{
    {"host", false, 0, "localhost"},
    {"normalPingInterval", true, 30000, ""},
    {"failurePingInterval", true, 5000, ""},
    {"alertInterval", true, 90000, ""},
    {"beepLength", true, 100, ""},
    {"runProgram", false, 0, ""},
    {"recoveryProgram", false, 0, ""},
    {"runProgramRepeat", true, 0, ""},
    {"metricsFile", false, 0, ""},
    {"ipVersion", false, 0, ""},
    {"sourceAddress", false, 0, ""},
    {"interface", false, 0, ""},
}};

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Key names are matched without regard to ASCII case, as the reader matches them.
bool SameName(std::string_view a, std::string_view b) {
  return EditDistance(a, b) == 0;
}

// "value (where it came from)" for one key, as the start reads it.
std::string KeyLine(os::SettingsFile* file, const Key& key) {
  const std::string text =
      file ? file->ReadText(kSettingsSection, key.name, kMissing) : std::string(kMissing);
  std::string line = std::string(key.name) + " = ";
  if (!key.integer) {
    if (text == kMissing) return line + key.defaultText + " (default: key missing)\n";
    return line + text + " (from the file)\n";
  }
  if (text == kMissing) {
    return line + std::to_string(key.defaultNumber) + " (default: key missing)\n";
  }
  if (const std::optional<std::int32_t> number = ParseInteger(text)) {
    return line + std::to_string(*number) + " (from the file)\n";
  }
  if (text.empty()) return line + std::to_string(key.defaultNumber) + " (default: empty value)\n";
  return line + std::to_string(key.defaultNumber) + " (default: \"" + text +
         "\" is not a number)\n";
}

void CheckCommandLine(std::string& report, os::ProcessStart& processes, const char* key,
                      const std::string& commandLine) {
  if (commandLine.empty()) return;
  if (commandLine.size() > kMaxCommandLineLength) {
    report += std::string("warning: ") + key + " is " + std::to_string(commandLine.size()) +
              " characters long, over " + std::to_string(kMaxCommandLineLength) +
              ": every start will fail\n";
    return;
  }
  if (const std::optional<std::string> problem = processes.CommandLineProblem(commandLine)) {
    report += std::string("warning: ") + key + ": " + *problem + ": every start will fail\n";
  }
}

void CheckKeyNames(std::string& report, os::SettingsFile& file) {
  for (const std::string& name : file.KeyNames(kSettingsSection)) {
    const auto known = std::find_if(kKeys.begin(), kKeys.end(),
                                    [&](const Key& key) { return SameName(name, key.name); });
    if (known != kKeys.end()) continue;
    const auto nearest =
        std::min_element(kKeys.begin(), kKeys.end(), [&](const Key& a, const Key& b) {
          return EditDistance(name, a.name) < EditDistance(name, b.name);
        });
    report += "warning: the key \"" + name + "\" in [main] is not one the program knows";
    report += EditDistance(name, nearest->name) <= 3
                  ? std::string("; did you mean \"") + nearest->name + "\"?\n"
                  : std::string("\n");
  }
  if (file.SectionCount(kSettingsSection) > 1) {
    report += "warning: only the first [main] section is read; the others are ignored\n";
  }
}

}  // namespace

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (Lower(a[i - 1]) == Lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

int CheckSettings(os::Services& services) {
  // The same order as a start: the regional settings, then the settings file.
  const DateTimeFormat format = FetchDateTimeFormat(services.locale);
  const std::optional<std::string> path = FindSettingsFile(services.module, services.console);
  const std::unique_ptr<os::SettingsFile> file = OpenSettingsFile(services.settings, path);
  const WatchSettings settings = LoadEverySetting(file.get());

  std::string report =
      "settings file: " + path.value_or("(none: the executable's path is unknown)");
  report += (file && file->Found()) ? " (found and read)\n" : " (not found: the defaults stand)\n";
  for (const Key& key : kKeys) report += KeyLine(file.get(), key);
  if (file) CheckKeyNames(report, *file);
  if (settings.alertInterval < settings.normalPingInterval) {
    report += "warning: alertInterval (" + std::to_string(settings.alertInterval) +
              ") is below normalPingInterval (" + std::to_string(settings.normalPingInterval) +
              "): the alarm is raised while the host answers\n";
  }
  CheckCommandLine(report, services.process, "runProgram", settings.runProgram);
  CheckCommandLine(report, services.process, "recoveryProgram", settings.recoveryProgram);
  if (const std::optional<std::string> problem = services.logFile.WriteProblem(kLogFileName)) {
    report += std::string("warning: the log ") + kLogFileName +
              " in the working directory: " + *problem + "\n";
  }
  // The socket of the family the host is probed over where that is known before a lookup.
  const std::optional<os::NumericAddress> literal =
      services.icmp.ParseNumericAddress(settings.host);
  const bool overIpv6 = IpVersionOf(settings) == 6 ||
                        (IpVersionOf(settings) != 4 && literal && literal->version == 6);
  const os::IcmpHandle icmp = overIpv6 ? services.icmp.OpenIcmp6() : services.icmp.OpenIcmp();
  if (icmp == os::kInvalidIcmpHandle) {
    report += std::string("warning: no ") + (overIpv6 ? "ICMPv6" : "ICMP") +
              " socket can be opened: every probe will be unanswered (the hint is on standard "
              "error)\n";
  } else {
    services.icmp.CloseIcmp(icmp);
  }

  if (!settings.ipVersion.empty() && IpVersionOf(settings) == kAnyIpVersion) {
    report += "warning: ipVersion \"" + settings.ipVersion +
              "\" is neither 4 nor 6: IPv4 is tried first, then IPv6\n";
  }

  int status = 0;
  try {
    RefuseNegativePauses(settings, path.value_or(kSettingsFileName));
    EchoSourceOf(settings, path.value_or(kSettingsFileName), services.icmp);
  } catch (const Exception& refused) {
    report += "error: " + refused.Message() + ": the watchdog would not start\n";
    status = 1;
  }
  std::string stamp;
  AppendTimestamp(stamp, format, services.clock.LocalTime());
  report += "the first log line would begin: " + stamp + "\n";
  services.console.WriteOutput(report);
  return status;
}

}  // namespace lw
