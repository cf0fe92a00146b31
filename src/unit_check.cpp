/*
 * Adds warnings to a CheckReport about what the settings will meet under the unit rather than
 * under the caller. UnitReading comes first and yields the unit's surroundings; CheckAsTheUnit
 * takes them through the user name, the settings file, the three programs and the written files,
 * in that order. The helpers hand back no verdict: each returns quietly or adds its warning, so
 * one finding does not hold back the next.
 */
#include "unit_check.h"

#include <algorithm>
#include <vector>

#include "common/path_parts.h"
#include "settings_loader.h"

namespace lw {

namespace {

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// The size test keeps the index below in range and leaves out the directory itself. The slash test
// stops a shared prefix from matching: "/var/lib/apple/x" is not within "/var/lib/app". So
// directory must come without a trailing slash.
bool Within(const std::string& path, const std::string& directory) {
  return path.size() > directory.size() && path.compare(0, directory.size(), directory) == 0 &&
         path[directory.size()] == '/';
}

void CheckReadable(CheckReport& report, os::SystemCheck& system, const std::string& path,
                   const os::UnitSurroundings& unit) {
  const std::optional<std::string> problem = system.OthersReadProblem(path);
  if (!problem) return;
  // The consequence mirrors ReadSettingsFile: an unreadable file raises an error when it was
  // named, and otherwise leaves the defaults standing.
  report.Warn("the settings file " + path + " cannot be read by " + unit.name +
              ", whose user has none but others' rights: " + *problem +
              (unit.namesSettings ? ": the unit will not start (exit status 78)"
                                  : ": the unit will watch with every key at its default "
                                    "(host = localhost)"));
}

void CheckProgram(CheckReport& report, os::SystemCheck& system, const char* key,
                  const std::string& commandLine, const os::UnitSurroundings& unit) {
  // Not found by this caller either: said once, already.
  if (commandLine.empty() || system.CommandLineProblem(commandLine, std::nullopt)) return;
  // The first question, asked with std::nullopt, was about the caller's surroundings; this one is
  // about the unit's. A warning therefore means that the two differ.
  if (const std::optional<std::string> problem = system.CommandLineProblem(commandLine, unit)) {
    report.Warn(std::string(key) + ", as " + unit.name + " starts it: " + *problem +
                ": every start will fail");
  }
}

// A file the unit replaces must lie where it may write: everything else is read-only to it, and
// its /tmp is a private one that no other program sees.
void CheckWritten(CheckReport& report, const os::UnitSurroundings& unit, const char* key,
                  const std::string& file, const char* consequence) {
  if (file.empty()) return;
  // A relative name is resolved from the unit's working directory, since the caller's may be
  // another.
  const std::string path = PathFrom(unit.workingDirectory, file);
  // Tried before the temporary directories, so a writable directory below /tmp brings no warning.
  for (const std::string& directory : unit.writableDirectories) {
    if (Within(path, directory)) return;
  }
  const std::string written = std::string(key) + " " + Quoted(file);
  if (Within(path, "/tmp") || Within(path, "/var/tmp")) {
    report.Warn(written + " lies in the private temporary directory of " + unit.name +
                ", which no other program sees");
    return;
  }
  std::string directories;
  for (const std::string& directory : unit.writableDirectories) {
    directories += (directories.empty() ? "" : ", ") + directory;
  }
  report.Warn(written + " lies outside the directories " + unit.name + " may write (" +
              directories + "): " + consequence);
}

// Systemd allocates a dynamic user only under a name its strict rules take: a letter or "_"
// first, then letters, digits, "_" and "-", at most 31 characters. Any other fails every start
// ("Failed to run 'start' task: Invalid argument"), the unit looping in "activating"; an
// instance's name is part of its user's (lapsewarden-NAME).
void CheckUser(CheckReport& report, const os::UnitSurroundings& unit) {
  constexpr std::size_t kMaxUserName = 31;
  const std::string& user = unit.user;
  if (user.empty()) return;
  // Plain ASCII ranges, so the answer does not hang on the locale as that of std::isalpha would.
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto allowed = [&](char c) {
    return letter(c) || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  std::string why;
  // Length is judged first, so a name that is both too long and badly spelt is reported for its
  // length: 31 characters pass, 32 do not. The empty name has already returned, which lets front()
  // be called below.
  if (user.size() > kMaxUserName) {
    why = "it is " + std::to_string(user.size()) + " characters long, over " +
          std::to_string(kMaxUserName);
  } else if (!(letter(user.front()) || user.front() == '_') ||
             !std::all_of(user.begin(), user.end(), allowed)) {
    why = "it holds characters other than letters, digits, \"_\" and \"-\"";
  }
  if (why.empty()) return;
  // The advised limit leaves room for the prefix: 31 less the 12 characters of "lapsewarden-" is
  // 19.
  report.Warn(unit.name + " runs as the dynamic user " + user + ", a name systemd's strict user " +
              "name rules refuse (" + why +
              "): the unit will not start (\"Failed to run 'start' "
              "task: Invalid argument\"); name the instance with letters, digits, \"_\" and \"-\" "
              "only, at most " +
              std::to_string(kMaxUserName - std::string("lapsewarden-").size()) +
              " characters (gw-lan for gw.lan)");
}

}  // namespace

std::optional<os::UnitSurroundings> UnitReading(os::Services& services, const std::string& path) {
  const std::optional<std::string> beside = SettingsPath(services.module);
  // Without the executable's path there is nothing to compare the given path with, so no unit is
  // named.
  if (!beside) return std::nullopt;
  return services.check.UnitReading(path, *beside);
}

void CheckAsTheUnit(CheckReport& report, os::Services& services, const std::string& path,
                    const os::UnitSurroundings& unit, const WatchSettings& settings,
                    bool stateFileGiven) {
  CheckUser(report, unit);
  CheckReadable(report, services.check, path, unit);
  CheckProgram(report, services.check, "runProgram", settings.runProgram, unit);
  CheckProgram(report, services.check, "recoveryProgram", settings.recoveryProgram, unit);
  CheckProgram(report, services.check, "degradedProgram", settings.degradedProgram, unit);
  CheckWritten(report, unit, "metricsFile", settings.metricsFile, "no metrics will be written");
  // With the flag set, settings.stateFile is judged as the file the unit will write. Without it, a
  // stateFile in the settings is overridden, so its place does not matter and only the override is
  // told.
  if (stateFileGiven) {
    CheckWritten(report, unit, "the state file", settings.stateFile,
                 "an outage will not survive a restart");
  } else if (!settings.stateFile.empty()) {
    report.Warn("stateFile " + Quoted(settings.stateFile) + " is not used by " + unit.name +
                ", whose --state-file " + unit.stateFile + " stands over it");
  }
}

}  // namespace lw
