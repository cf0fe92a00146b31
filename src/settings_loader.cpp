/*
 * Finds, opens and reads the settings file into a WatchSettings that begins at its defaults, so an
 * absent path, reader or key still leaves a value in place. ReadSettingsFile makes one whole
 * reading: it opens the reader, deals with a problem, then hands the reader to LoadSettings, which
 * takes each key of the table through ReadKeyText, DecideKey and StoreKey. The two Refuse
 * functions judge finished settings and are not part of that reading, so a caller runs them
 * afterwards.
 */
#include "settings_loader.h"

#include "common/path_parts.h"
#include "errors.h"
#include "settings_keys.h"

namespace lw {

std::optional<std::string> SettingsPath(os::Module& module) {
  const std::optional<std::string> executable = module.ExecutablePath();
  if (!executable) return std::nullopt;
  // Nothing is put between the two parts, so this relies on DirectoryOf keeping the trailing
  // separator.
  return std::string(DirectoryOf(*executable, module.DirectorySeparators())) + kSettingsFileName;
}

std::optional<std::string> FindSettingsFile(os::Module& module, os::Console& console) {
  std::optional<std::string> path = SettingsPath(module);
  // Said, as otherwise the defaults would hide it: "localhost" always answers.
  if (!path) {
    console.WriteError(std::string("lapsewarden: the executable's path cannot be found, so ") +
                       kSettingsFileName + " is not read and the defaults stand\n");
  }
  return path;
}

std::string WatchName(const std::optional<std::string>& path, std::string_view separators) {
  constexpr std::string_view kSuffix = ".conf";
  if (!path) return WatchSettings().watch;
  std::string_view name = FileNameOf(*path, separators);
  // One suffix is taken off at most: "office.conf" gives "office", "a.conf.conf" gives "a.conf".
  if (name.ends_with(kSuffix)) name.remove_suffix(kSuffix.size());
  return name.empty() ? WatchSettings().watch : std::string(name);
}

std::unique_ptr<os::SettingsFile> OpenSettingsFile(os::SettingsReader& reader,
                                                   const std::optional<std::string>& path) {
  if (!path) return nullptr;  // without the executable's path there is no file to read
  return reader.Open(*path);
}

std::optional<std::string> ReadKeyText(os::SettingsFile* file, const char* key) {
  if (file == nullptr) return std::nullopt;
  // The marker is handed over as the fallback text, so a key whose text equals it counts as
  // missing.
  std::string text = file->ReadText(kSettingsSection, key, kMissingKey);
  if (text == kMissingKey) return std::nullopt;
  return text;
}

WatchSettings LoadSettings(os::SettingsFile* file) {
  WatchSettings settings;
  if (file == nullptr) return settings;
  for (const SettingsKey& key : kSettingsKeys) {
    StoreKey(key, DecideKey(key, ReadKeyText(file, key.name)), settings);
  }
  return settings;
}

std::optional<std::string> NamedFileProblem(const os::SettingsFile* file) {
  // Null comes first because the later questions go through the pointer; a read problem comes
  // before Found so that its own reason is told.
  if (file == nullptr) return "it cannot be opened";
  if (std::optional<std::string> problem = file->ReadProblem()) return problem;
  if (!file->Found()) return "it does not exist";
  return std::nullopt;
}

WatchSettings ReadSettingsFile(os::SettingsReader& reader, const std::optional<std::string>& path,
                               os::Console* console, bool named) {
  const std::unique_ptr<os::SettingsFile> file = OpenSettingsFile(reader, path);
  if (named) {
    if (const std::optional<std::string> problem = NamedFileProblem(file.get())) {
      throw ESettingsError("the settings file " + path.value_or("") +
                           " named with --settings cannot be read: " + *problem);
    }
  }
  // Said, as otherwise the defaults would hide it: the journal then shows why the watch is on
  // "localhost".
  if (const std::optional<std::string> problem = file ? file->ReadProblem() : std::nullopt;
      problem && console) {
    // Dereferencing path holds here: a problem needs a reader, and OpenSettingsFile gives none
    // without a path.
    console->WriteError("lapsewarden: the settings file " + *path + " cannot be read (" + *problem +
                        "), so the defaults stand\n");
  }
  WatchSettings settings = LoadSettings(file.get());
  return settings;  // the file's reader, and what it read, released here
}

void RefuseNegativePauses(const WatchSettings& settings, std::string_view settingsPath) {
  const auto refuse = [&](const char* key, std::int32_t value) {
    // Zero passes; only values below it raise, and the first bad key ends the check.
    if (value >= 0) return;
    throw ESettingsError(std::string(key) + " is " + std::to_string(value) + " in " +
                         std::string(settingsPath) + ", but a pause cannot be negative");
  };
  refuse("normalPingInterval", settings.normalPingInterval);
  refuse("failurePingInterval", settings.failurePingInterval);
}

}  // namespace lw

namespace lw {

void RefuseUnmeetableHostsNeeded(const WatchSettings& settings, std::string_view settingsPath) {
  const std::size_t targets = settings.Targets().size();
  // Equality passes: with 3 targets, hostsNeeded 3 is accepted and 4 raises.
  if (static_cast<std::size_t>(settings.hostsNeeded) <= targets) return;
  throw ESettingsError("hostsNeeded is " + std::to_string(settings.hostsNeeded) + " in " +
                       std::string(settingsPath) + ", but there are only " +
                       std::to_string(targets) + (targets == 1 ? " target" : " targets") +
                       " (host and moreHosts)");
}

}  // namespace lw
