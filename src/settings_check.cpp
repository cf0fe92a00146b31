#include "settings_check.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "check_report.h"
#include "common/ascii_case.h"
#include "common/path_parts.h"
#include "date_time_format.h"
#include "errors.h"
#include "event_log.h"
#include "integer_text.h"
#include "launcher.h"
#include "metrics_file.h"
#include "ping.h"
#include "printable_text.h"
#include "probe_check.h"
#include "probe_settings.h"
#include "settings_keys.h"
#include "settings_loader.h"
#include "unit_check.h"

namespace lw {

namespace {

// What the check adds to settings a reload refuses.
constexpr char kReloadRefuses[] = ": a reload refuses these settings and keeps the watch";

// The largest edit distance at which an unknown key is taken for a misspelt known one.
constexpr std::size_t kMisspeltDistance = 3;
// Longer unknown key names are shown cut to this many characters, with their length.
constexpr std::size_t kShownNameLength = 40;

// A line the reader takes for a key but a person for a comment: ";" or "#" first.
bool IsCommentLine(std::string_view name) {
  const std::size_t first = name.find_first_not_of(" \t");
  return first != std::string_view::npos && (name[first] == ';' || name[first] == '#');
}

std::string ShownName(const std::string& name) {
  if (name.size() <= kShownNameLength) return name;
  return name.substr(0, kShownNameLength) + "... (" + std::to_string(name.size()) + " bytes)";
}

// Whether a number key's text is a decimal number, only one beyond what 32 bits hold: the
// reader takes it for no number, the user meant one.
bool IsDecimalOutOfRange(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos) return false;
  if (text[i] == '+' || text[i] == '-') ++i;
  const std::string_view digits = text.substr(i);
  return !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
         !ParseInteger(text);
}

// The keys whose numbers are milliseconds.
bool IsDuration(const SettingsKey& key) {
  return key.integer != nullptr && key.integer != &WatchSettings::beepLength;
}

// For a duration written with a unit ("30 s", "90s", "5000ms", "2 min"), what to write instead
// in milliseconds; nothing for any other text.
std::optional<std::int64_t> MillisecondsMeant(std::string_view text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string_view::npos || text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t number = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    number = number * 10 + (text[i] - '0');
    if (number > INT32_MAX) return std::nullopt;
  }
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  std::string unit(text.substr(i));
  while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\t')) unit.pop_back();
  for (char& c : unit) c = LowerAscii(c);
  static constexpr struct {
    const char* unit;
    std::int64_t milliseconds;
  } kUnits[] = {{"ms", 1},      {"msec", 1},       {"s", 1000},       {"sec", 1000},
                {"secs", 1000}, {"second", 1000},  {"seconds", 1000}, {"m", 60000},
                {"min", 60000}, {"mins", 60000},   {"minute", 60000}, {"minutes", 60000},
                {"h", 3600000}, {"hour", 3600000}, {"hours", 3600000}};
  for (const auto& known : kUnits) {
    if (unit == known.unit) return number * known.milliseconds;
  }
  return std::nullopt;
}

// "value (where it came from)" for one key, as the start decides it, without the line end.
std::string KeyLine(os::SettingsFile* file, const SettingsKey& key) {
  using Origin = KeyDecision::Origin;
  const std::optional<std::string> read = ReadKeyText(file, key.name);
  const std::string text = read.value_or("");
  const KeyDecision decision = DecideKey(key, read);
  std::string line = std::string(key.name) + " = " + decision.value;
  switch (decision.origin) {
    case Origin::kFile:
      return line + " (from the file)";
    case Origin::kMissing:
      return line + " (default: key missing)";
    case Origin::kEmpty:
      return line + " (default: empty value)";
    case Origin::kNotANumber:
      if (IsDecimalOutOfRange(text)) return line + " (default: \"" + text + "\" is out of range)";
      return line + " (default: \"" + text + "\" is not a number)";
    case Origin::kOutOfRange:
      return line + " (default: " + std::to_string(*decision.number) + " is not within " +
             std::to_string(key.minimum) + " to " + std::to_string(key.maximum) + ")";
  }
  return line;
}

// A program line as this caller would start it. Where the check also judges as a unit that
// finds the program on its own PATH, only a start from here fails, and it says which.
void CheckCommandLine(CheckReport& report, os::SystemCheck& system, const char* key,
                      const std::string& commandLine,
                      const std::optional<os::UnitSurroundings>& unit) {
  if (commandLine.empty()) return;
  if (commandLine.size() > kMaxCommandLineLength) {
    report.Warn(std::string(key) + " is " + std::to_string(commandLine.size()) +
                " characters long, over " + std::to_string(kMaxCommandLineLength) +
                ": every start will fail");
    return;
  }
  const std::optional<std::string> problem = system.CommandLineProblem(commandLine, std::nullopt);
  if (!problem) return;
  if (unit && !system.CommandLineProblem(commandLine, *unit)) {
    report.Warn(std::string(key) + ": " + *problem + ": a start from this shell will fail; " +
                unit->name + " finds it on its own PATH (" + unit->programPath + ") and starts it");
    return;
  }
  report.Warn(std::string(key) + ": " + *problem + ": every start will fail");
}

void CheckUnknownKey(CheckReport& report, const std::string& name) {
  // Only names within reach of a known one are compared: the cost stays small for any line.
  const SettingsKey* nearest = nullptr;
  std::size_t nearestDistance = kMisspeltDistance + 1;
  for (const SettingsKey& key : kSettingsKeys) {
    const std::size_t length = std::string_view(key.name).size();
    const std::size_t apart = name.size() > length ? name.size() - length : length - name.size();
    if (apart > kMisspeltDistance) continue;
    const std::size_t distance = EditDistance(name, key.name);
    if (distance < nearestDistance) {
      nearest = &key;
      nearestDistance = distance;
    }
  }
  report.Warn("the key \"" + ShownName(name) + "\" in [main] is not one the program knows" +
              (nearest ? std::string("; did you mean \"") + nearest->name + "\"?" : ""));
}

// A key given twice: the reader takes its first line in the first [main], the check says so.
void CheckRepeatedKey(CheckReport& report, const SettingsKey& key,
                      const std::vector<os::KeyLine>& lines) {
  std::vector<int> numbers;
  for (const os::KeyLine& line : lines) {
    if (SameIgnoringAsciiCase(line.name, key.name)) numbers.push_back(line.line);
  }
  if (numbers.size() < 2) return;
  if (numbers.front() == 0) {  // a reader that does not tell lines
    report.Warn(std::string(key.name) + " is given " + std::to_string(numbers.size()) +
                " times in [main]: only the first is read");
    return;
  }
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    report.Warn(std::string(key.name) + " is given again on line " + std::to_string(numbers[i]) +
                " of [main] (first on line " + std::to_string(numbers.front()) + "): line " +
                std::to_string(numbers.front()) + " counts, line " + std::to_string(numbers[i]) +
                " is not read");
  }
}

// The names of key lines that are keys, not comments; each once, in the order written.
std::vector<std::string> KeyNamesOf(const std::vector<os::KeyLine>& lines) {
  std::vector<std::string> names;
  for (const os::KeyLine& line : lines) {
    if (IsCommentLine(line.name)) continue;
    if (std::find(names.begin(), names.end(), line.name) == names.end()) {
      names.push_back(line.name);
    }
  }
  return names;
}

// How many of the lines are keys, not comments.
std::size_t KeyLineCount(const std::vector<os::KeyLine>& lines) {
  return static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(),
                    [](const os::KeyLine& line) { return !IsCommentLine(line.name); }));
}

// Up to five names, with how many more there are: "host, alertInterval and 3 more".
std::string ShownNames(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 5;
  std::string shown;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) {
    if (i > 0) shown += (i + 1 == names.size() ? " and " : ", ");
    shown += ShownName(names[i]);
  }
  if (names.size() > kShown) shown += " and " + std::to_string(names.size() - kShown) + " more";
  return shown;
}

// "[a], [b]" for the other sections, and the one nearest to [main], if any is near.
std::string OtherSections(const os::SettingsLayout& layout, const std::string** nearest) {
  std::string sections;
  std::size_t nearestDistance = kMisspeltDistance + 1;
  for (const std::string& name : layout.otherSections) {
    sections += (sections.empty() ? "[" : ", [") + ShownName(name) + "]";
    const std::size_t distance = EditDistance(name, kSettingsSection);
    if (distance < nearestDistance) {
      *nearest = &name;
      nearestDistance = distance;
    }
  }
  return sections;
}

}  // namespace

std::optional<std::string> KeysOutsideMainProblem(const os::SettingsLayout& layout) {
  const std::vector<std::string> outside = KeyNamesOf(layout.keysOutside);
  if (outside.empty() || !KeyNamesOf(layout.keys).empty()) return std::nullopt;
  const std::size_t count = KeyLineCount(layout.keysOutside);
  const std::string lines = std::to_string(count) + " key " + (count == 1 ? "line" : "lines") +
                            " (" + ShownNames(outside) + ")";
  const std::string consequence =
      ", so every key takes its default and the host watched is localhost";
  const std::string* nearest = nullptr;
  const std::string sections = OtherSections(layout, &nearest);
  const std::string hint =
      nearest ? "; did you mean [main] for [" + ShownName(*nearest) + "]?" : std::string();
  if (layout.sectionCount > 0) {
    return "the first [main] section holds no key: the file's " + lines +
           (count == 1 ? " stands" : " stand") + " after it, in a later [main]" +
           (sections.empty() ? "" : " or in " + sections) +
           " or before any section, where the reader takes none" + consequence +
           "; the reader takes only the first [main]: put the keys there" + hint;
  }
  if (sections.empty()) {
    return "the file has no [main] section: its " + lines + (count == 1 ? " stands" : " stand") +
           " outside any section, where the reader takes none" + consequence;
  }
  return "the file has no [main] section, only " + sections + ", whose " + lines +
         " the reader does not take" + consequence + hint;
}

namespace {

// Keys the reader does not take because they stand outside the first [main]: with none in it,
// an error (a reload refuses such settings, and a start watches localhost); beside keys in it,
// the ones ignored named.
void CheckMainSection(CheckReport& report, const os::SettingsLayout& layout) {
  if (const std::optional<std::string> problem = KeysOutsideMainProblem(layout)) {
    report.Error(*problem + kReloadRefuses);
    return;
  }
  const std::vector<std::string> ignored = KeyNamesOf(layout.keysOutside);
  if (ignored.empty() || layout.sectionCount == 0) return;
  const std::size_t count = KeyLineCount(layout.keysOutside);
  report.Warn("only the first [main] section is read: the " + std::to_string(count) + " key " +
              (count == 1 ? "line" : "lines") + " outside it (" + ShownNames(ignored) + ") " +
              (count == 1 ? "is" : "are") + " ignored");
}

// A number key whose text is no number (the default stands), or a number out of range.
void CheckNumberTexts(CheckReport& report, os::SettingsFile* file) {
  if (file == nullptr) return;
  for (const SettingsKey& key : kSettingsKeys) {
    if (key.integer == nullptr || key.name == std::string_view("probeTimeout")) continue;
    if (!key.words.empty()) continue;
    const std::optional<std::string> read = ReadKeyText(file, key.name);
    if (!read || read->empty()) continue;
    const std::string& text = *read;
    const KeyDecision decision = DecideKey(key, text);
    if (decision.origin != KeyDecision::Origin::kNotANumber) continue;
    const std::string stands = ": the default " + decision.value + " stands";
    if (IsDecimalOutOfRange(text)) {
      report.Warn(std::string(key.name) + " \"" + text + "\" is out of range (" +
                  std::to_string(key.minimum) + " to " + std::to_string(key.maximum) + ")" +
                  stands);
      continue;
    }
    std::string hint;
    if (const std::optional<std::int64_t> meant = MillisecondsMeant(text);
        meant && IsDuration(key) && *meant <= key.maximum) {
      hint = ": write " + std::to_string(*meant) + ", in milliseconds";
    }
    report.Warn(std::string(key.name) + " \"" + text + "\" is not a number" + hint + stands);
  }
}

// A value that holds what looks like a comment after it: a comment is a whole line only.
void CheckTrailingComments(CheckReport& report, os::SettingsFile* file) {
  if (file == nullptr) return;
  for (const SettingsKey& key : kSettingsKeys) {
    const std::optional<std::string> read = ReadKeyText(file, key.name);
    if (!read) continue;
    const std::string& text = *read;
    for (const char* mark : {" ;", "\t;", " #", "\t#"}) {
      if (text.find(mark) == std::string::npos) continue;
      report.Warn(std::string(key.name) + " \"" + text + "\" holds \"" + (mark + 1) +
                  "\" after a blank, but a comment is a whole line only (\";\" or \"#\" "
                  "first): all of it is the value");
      break;
    }
  }
}

// The commonest mistakes in how the file is written, which a start also says it has: keys
// outside [main], and keys the program does not know.
void CheckKeysRead(CheckReport& report, const os::SettingsLayout& layout) {
  CheckMainSection(report, layout);
  for (const os::KeyLine& line : layout.keys) {
    if (IsCommentLine(line.name)) continue;
    if (FindSettingsKey(line.name) == nullptr) CheckUnknownKey(report, line.name);
  }
}

void CheckKeyNames(CheckReport& report, os::SystemCheck& system, const std::string& path) {
  const os::SettingsLayout layout = system.SettingsSectionLayout(path, kSettingsSection);
  CheckKeysRead(report, layout);
  for (const SettingsKey& key : kSettingsKeys) CheckRepeatedKey(report, key, layout.keys);
  if (layout.sectionCount > 1 && KeyNamesOf(layout.keysOutside).empty()) {
    report.Warn("only the first [main] section is read; the others are ignored");
  }
}

// A probeTimeout the file gives but the watch cannot take: the default stands.
void CheckProbeTimeout(CheckReport& report, os::SettingsFile* file) {
  if (file == nullptr) return;
  const SettingsKey& key = *FindSettingsKey("probeTimeout");
  const std::optional<std::string> read = ReadKeyText(file, key.name);
  if (!read) return;
  const std::string& text = *read;
  const KeyDecision decision = DecideKey(key, text);
  if (decision.origin != KeyDecision::Origin::kNotANumber &&
      decision.origin != KeyDecision::Origin::kOutOfRange) {
    return;
  }
  report.Warn("probeTimeout \"" + text + "\" is not a number of milliseconds from " +
              std::to_string(key.minimum) + " to " + std::to_string(key.maximum) +
              ": each probe waits the default " + decision.value + " ms");
}

// What the default of a key out of its range means for the watch, where it says more than the
// default itself.
std::string DefaultMeans(std::string_view name, const WatchSettings& settings) {
  if (name == "lossAlarmPercent" || name == "latencyAlarm") return ", which judges nothing";
  if (name == "lossWindow") {
    return settings.JudgesLink() ? ": the link is judged over that many probes" : "";
  }
  if (name == "recoveryHoldDown") return ": the recovery program starts at the first answer";
  return "";
}

// Every number of a key with a range (the key table's) that lies outside it: the default
// stands. probeTimeout says so with its own words; a text that is no number at all is said with
// the other numbers.
void CheckRanges(CheckReport& report, os::SettingsFile* file, const WatchSettings& settings) {
  if (file == nullptr) return;
  for (const SettingsKey& key : kSettingsKeys) {
    if (key.integer == nullptr || !key.words.empty()) continue;
    if (key.minimum == INT32_MIN && key.maximum == INT32_MAX) continue;
    if (key.name == std::string_view("probeTimeout")) continue;
    const std::optional<std::string> text = ReadKeyText(file, key.name);
    if (!text || text->empty()) continue;
    const KeyDecision decision = DecideKey(key, text);
    if (decision.origin != KeyDecision::Origin::kOutOfRange) continue;
    report.Warn(std::string(key.name) + " \"" + *text + "\" is not a number from " +
                std::to_string(key.minimum) + " to " + std::to_string(key.maximum) +
                ": the default " + decision.value + " stands" + DefaultMeans(key.name, settings));
  }
}

// The numbers as written, which a start counts too: those that are none, and those out of their
// range; the default stands for each.
void CheckWrittenNumbers(CheckReport& report, os::SettingsFile* file,
                         const WatchSettings& settings) {
  CheckNumberTexts(report, file);
  CheckProbeTimeout(report, file);
  CheckRanges(report, file, settings);
}

// The link's verdict: a latency no answered probe can reach, and a degraded program that
// nothing starts.
void CheckLinkVerdict(CheckReport& report, const WatchSettings& settings) {
  if (settings.latencyAlarm > 0 && settings.latencyAlarm >= settings.probeTimeout) {
    report.Warn("latencyAlarm (" + std::to_string(settings.latencyAlarm) +
                " ms) is not below probeTimeout (" + std::to_string(settings.probeTimeout) +
                " ms), the longest a probe waits for its answer: no average of answered probes "
                "can be above it");
  }
  if (!settings.degradedProgram.empty() && !settings.JudgesLink()) {
    report.Warn(
        "degradedProgram is set, but neither lossAlarmPercent nor latencyAlarm is: it "
        "is never started");
  }
}

// Pauses below the failed cycle's floor, and an alarm program started on every cycle.
void CheckPauses(CheckReport& report, const WatchSettings& settings) {
  const std::int32_t floor = settings.failedCycleFloor;
  const std::string below = " ms is below " + std::to_string(floor) + " ms: ";
  if (settings.normalPingInterval >= 0 && settings.normalPingInterval < floor) {
    report.Warn("normalPingInterval " + std::to_string(settings.normalPingInterval) + below +
                "a host that answers is probed again as soon as it has, with two log lines "
                "each time");
  }
  if (settings.failurePingInterval >= 0 && settings.failurePingInterval < floor) {
    report.Warn("failurePingInterval " + std::to_string(settings.failurePingInterval) + below +
                "a silent host is probed again at once, and a probe that fails at once is "
                "repeated every " +
                std::to_string(floor) + " ms");
  }
  if (!settings.runProgram.empty() && settings.alertInterval <= 0 &&
      settings.runProgramRepeat == 0) {
    report.Warn("alertInterval " + std::to_string(settings.alertInterval) +
                " with runProgramRepeat 0: runProgram is started on every cycle of an outage, "
                "from its first");
  }
}

// An alert interval that one lost probe already passes: after an answer, the long pause, the
// lost probe's wait and the short pause.
void CheckOneLostProbe(CheckReport& report, const WatchSettings& settings) {
  const std::int64_t oneLost = std::int64_t{std::max(settings.normalPingInterval, 0)} +
                               std::max(settings.probeTimeout, 0) +
                               std::max(settings.failurePingInterval, 0);
  if (settings.alertInterval > oneLost) return;
  report.Warn("alertInterval (" + std::to_string(settings.alertInterval) +
              ") is not above normalPingInterval + probeTimeout + failurePingInterval (" +
              std::to_string(oneLost) + " ms): a single lost probe raises the alarm; above " +
              std::to_string(oneLost) + " tolerates one");
}

void CheckIntervals(CheckReport& report, const WatchSettings& settings) {
  CheckPauses(report, settings);
  if (settings.alertInterval > settings.normalPingInterval) {
    CheckOneLostProbe(report, settings);
    return;
  }
  // Equal is too short as well: the time since an answer is measured after a whole pause.
  report.Warn("alertInterval (" + std::to_string(settings.alertInterval) + ") " +
              (settings.alertInterval < settings.normalPingInterval ? "is below" : "equals") +
              " normalPingInterval (" + std::to_string(settings.normalPingInterval) +
              "): the alarm is raised while the host answers");
}

// A file the watch replaces: its directory must take new files.
void CheckReplacedFile(CheckReport& report, os::Services& services, const char* key,
                       const std::string& path, const char* consequence) {
  if (path.empty()) return;
  std::string directory(DirectoryOf(path, services.module.DirectorySeparators()));
  if (directory.empty()) directory = ".";
  std::optional<std::string> problem = services.check.CreateProblem(directory);
  // The watch refuses to write where another user could send the file elsewhere.
  if (!problem) {
    if (const std::optional<std::string> way = services.files.DistrustOfDirectory(path)) {
      problem = "it " + *way;
    }
  }
  if (problem) {
    report.Warn(std::string(key) + " \"" + path + "\": " + *problem + ": " + consequence);
  }
}

// What the watch writes to and starts: the journal, the programs, the log, the metrics and
// state files. Under a unit those files are judged by where the unit may write instead.
void CheckWhereTheWatchWrites(CheckReport& report, const WatchSettings& settings,
                              os::Services& services,
                              const std::optional<os::UnitSurroundings>& unit) {
  if (settings.journal == kJournalAlways && !services.journal.SocketExists()) {
    report.Warn("journal is 1, but " + std::string(services.journal.Absence()) +
                (services.events.Available()
                     ? ": the watch's events (not every line) go to the Application log instead"
                     : ": no line will reach it"));
  }
  CheckCommandLine(report, services.check, "runProgram", settings.runProgram, unit);
  CheckCommandLine(report, services.check, "recoveryProgram", settings.recoveryProgram, unit);
  CheckCommandLine(report, services.check, "degradedProgram", settings.degradedProgram, unit);
  if (const std::optional<std::string> problem = services.check.LogWriteProblem(kLogFileName)) {
    report.Warn(std::string("the log ") + kLogFileName + " in the working directory: " + *problem);
  }
  if (unit) return;
  CheckReplacedFile(report, services, "metricsFile", settings.metricsFile,
                    "no metrics will be written");
  CheckReplacedFile(report, services, "stateFile", settings.stateFile,
                    "an outage will not survive a restart");
}

// The socket of the family the host is probed over, where that is known before a lookup.
void CheckIcmpSocket(CheckReport& report, const WatchSettings& settings, os::IcmpEcho& icmp) {
  const std::optional<os::NumericAddress> literal = icmp.ParseNumericAddress(settings.host);
  const bool overIpv6 =
      settings.ipVersion == 6 || (settings.ipVersion != 4 && literal && literal->version == 6);
  const os::IcmpHandle handle = overIpv6 ? icmp.OpenIcmp6() : icmp.OpenIcmp();
  if (handle == os::kInvalidIcmpHandle) {
    report.Warn(std::string("no ") + (overIpv6 ? "ICMPv6" : "ICMP") +
                " socket can be opened: every probe will be unanswered (the hint is on standard "
                "error)");
  } else {
    icmp.CloseIcmp(handle);
  }
}

// An ipVersion that names no family: the start takes both.
void CheckIpVersion(CheckReport& report, os::SettingsFile* file) {
  const std::optional<std::string> text = ReadKeyText(file, "ipVersion");
  if (!text || text->empty() ||
      DecideKey(*FindSettingsKey("ipVersion"), text).integer != kAnyIpVersion) {
    return;
  }
  report.Warn("ipVersion \"" + *text + "\" is neither 4 nor 6: IPv4 is tried first, then IPv6");
}

// The first line: where the settings come from and whether they could be read.
void ReportSettingsFile(CheckReport& report, const std::optional<std::string>& path,
                        os::SettingsFile* file, os::SettingsReader& reader) {
  std::string line = "settings file: " + path.value_or("(none: the executable's path is unknown)");
  // A link beside the program (as the package puts one) is said with the file one edits.
  if (path) {
    const std::string real = reader.RealPath(*path);
    // A relative path made whole is the same file: only a link on the way is said.
    const bool madeWhole = real.size() > path->size() && real.ends_with(*path) &&
                           (real[real.size() - path->size() - 1] == '/' ||
                            real[real.size() - path->size() - 1] == '\\');
    if (real != *path && !madeWhole) line += " -> " + real;
  }
  const std::optional<std::string> problem = file ? file->ReadProblem() : std::nullopt;
  if (problem) {
    report.Line(line + " (cannot be read: " + *problem + ")");
    report.Warn("the settings file cannot be read (" + *problem + "): every key takes its default");
    return;
  }
  report.Line(line +
              ((file && file->Found()) ? " (found and read)" : " (not found: the defaults stand)"));
}

// Every key with the value the start will use; the state file --state-file names stands over
// the key's.
void ReportKeys(CheckReport& report, os::SettingsFile* file,
                const std::optional<os::NumericAddress>& target, os::SystemCheck& system,
                const std::optional<std::string>& stateFile, const CheckReport& moreHostsRows) {
  for (const SettingsKey& key : kSettingsKeys) {
    if (stateFile && key.name == std::string_view("stateFile")) {
      report.Line("stateFile = " + *stateFile + " (from --state-file)");
      continue;
    }
    std::string line = KeyLine(file, key);
    if (key.name == std::string_view("host") && target) line += TargetText(*target, system);
    report.Line(line);
    if (key.name == std::string_view("moreHosts")) report.Append(moreHostsRows);
  }
}

// Whether a start would be refused, said as an error.
int AddRefusals(CheckReport& report, const WatchSettings& settings,
                const std::optional<std::string>& settingsPath, os::Services& services) {
  const std::optional<std::string> path =
      settingsPath ? std::optional(services.settings.RealPath(*settingsPath)) : std::nullopt;
  try {
    RefuseNegativePauses(settings, path.value_or(kSettingsFileName));
    RefuseUnmeetableHostsNeeded(settings, path.value_or(kSettingsFileName));
    EchoSourceOf(settings, path.value_or(kSettingsFileName), services.icmp);
    RefuseReplacedFilesOverOwnFiles(settings, path, services.files);
  } catch (const Exception& refused) {
    report.Error(refused.Message() + ": the watchdog would not start");
    return 1;
  }
  return 0;
}

// The settings as a start reads them, for the check: the file's path, the open file, and what
// it gives, with --state-file over the settings' stateFile.
struct CheckedSettings {
  std::optional<std::string> path;
  std::unique_ptr<os::SettingsFile> file;
  WatchSettings settings;
};

CheckedSettings ReadCheckedSettings(os::Services& services,
                                    const std::optional<std::string>& settingsFile,
                                    const std::optional<std::string>& stateFile) {
  CheckedSettings read;
  read.path = settingsFile ? settingsFile : FindSettingsFile(services.module, services.console);
  read.file = OpenSettingsFile(services.settings, read.path);
  read.settings = LoadSettings(read.file.get());
  if (stateFile) read.settings.stateFile = *stateFile;
  return read;
}

// Every reason a start would be refused: the settings' own, and a settings file named with
// --settings that cannot be read.
int AddStartRefusals(CheckReport& report, const WatchSettings& settings,
                     const std::optional<std::string>& path,
                     const std::optional<std::string>& settingsFile, os::SettingsFile* file,
                     os::Services& services) {
  int status = AddRefusals(report, settings, path, services);
  if (settingsFile) {
    if (const std::optional<std::string> problem = NamedFileProblem(file)) {
      report.Error("the settings file " + *settingsFile +
                   " named with --settings cannot be read: " + *problem +
                   ": the watchdog would not start");
      status = 1;
    }
  }
  return status;
}

}  // namespace

std::optional<std::string> ReloadRefusal(os::Services& services, const std::string& path) {
  const std::unique_ptr<os::SettingsFile> file = services.settings.Open(path);
  if (const std::optional<std::string> problem = file->ReadProblem()) {
    return "the settings file cannot be read (" + *problem + ")";
  }
  if (!file->Found()) return std::string("the settings file is missing");
  const os::SettingsLayout layout = services.check.SettingsSectionLayout(path, kSettingsSection);
  if (std::optional<std::string> outside = KeysOutsideMainProblem(layout)) return outside;
  if (layout.sectionCount == 0) return std::string("the settings file has no [main] section");
  return std::nullopt;
}

int CheckRefusals(os::Services& services, const std::optional<std::string>& settingsFile,
                  const std::optional<std::string>& stateFile) {
  const CheckedSettings read = ReadCheckedSettings(services, settingsFile, stateFile);
  CheckReport report;
  int status =
      AddStartRefusals(report, read.settings, read.path, settingsFile, read.file.get(), services);
  if (read.path) {
    if (const std::optional<std::string> refused = ReloadRefusal(services, *read.path)) {
      report.Error(PrintableText(services.settings.RealPath(*read.path)) + ": " + *refused +
                   kReloadRefuses);
      status = 1;
    }
  }
  if (status != 0) services.console.WriteOutput(report.Text());
  return status;
}

std::size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t change = diagonal + (LowerAscii(a[i - 1]) == LowerAscii(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, change});
      diagonal = above;
    }
  }
  return row[b.size()];
}

SettingsMistakes CountSettingsMistakes(os::Services& services, const std::string& path) {
  const std::unique_ptr<os::SettingsFile> file = OpenSettingsFile(services.settings, path);
  if (!file->Found() || file->ReadProblem()) return {};  // said on its own at start
  const os::SettingsLayout layout = services.check.SettingsSectionLayout(path, kSettingsSection);
  CheckReport report;
  CheckKeysRead(report, layout);
  CheckWrittenNumbers(report, file.get(), LoadSettings(file.get()));
  return {report.Warnings() + report.Errors(), KeysOutsideMainProblem(layout)};
}

int CheckSettings(os::Services& services, const std::optional<std::string>& settingsFile,
                  const std::optional<std::string>& stateFile, bool strict) {
  // The same order as a start: the regional settings, then the settings file.
  const DateTimeFormat format = FetchDateTimeFormat(services.locale);
  const CheckedSettings read = ReadCheckedSettings(services, settingsFile, stateFile);
  const std::optional<std::string>& path = read.path;
  const std::unique_ptr<os::SettingsFile>& file = read.file;
  const WatchSettings& settings = read.settings;

  // The host is looked up first so that its line can say where the probes go; its warnings
  // come after the keys.
  CheckReport hostReport;
  const std::optional<os::NumericAddress> target =
      CheckHost(hostReport, settings, services.icmp, services.check);
  CheckReport moreHostsRows;
  CheckMoreHosts(moreHostsRows, hostReport, settings, target, services.icmp, services.check);

  CheckReport report;
  ReportSettingsFile(report, path, file.get(), services.settings);
  ReportKeys(report, file.get(), target, services.check, stateFile, moreHostsRows);
  if (path) CheckKeyNames(report, services.check, *path);
  report.Append(hostReport);
  CheckEchoSource(report, settings, services.icmp, services.check, target);
  CheckWrittenNumbers(report, file.get(), settings);
  CheckTrailingComments(report, file.get());
  CheckIntervals(report, settings);
  CheckLinkVerdict(report, settings);
  const std::optional<os::UnitSurroundings> unit =
      path ? UnitReading(services, *path) : std::nullopt;
  CheckWhereTheWatchWrites(report, settings, services, unit);
  if (unit) CheckAsTheUnit(report, services, *path, *unit, settings, stateFile.has_value());
  CheckIcmpSocket(report, settings, services.icmp);
  CheckIpVersion(report, file.get());

  int status = AddStartRefusals(report, settings, path, settingsFile, file.get(), services);
  if (report.Errors() > 0 || (strict && report.Warnings() > 0)) status = 1;
  std::string stamp;
  AppendTimestamp(stamp, format, services.clock.LocalTime());
  report.Line("the first log line would begin: " + stamp);
  services.console.WriteOutput(report.Finish());
  return status;
}

}  // namespace lw
