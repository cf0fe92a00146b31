// Reading the settings file: "lapsewarden.conf" beside the executable, or the file --settings
// names; at start, and again at each reload.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "os/console.h"
#include "os/module.h"
#include "os/settings_reader.h"
#include "watch_settings.h"

namespace lw {

inline constexpr char kSettingsFileName[] = "lapsewarden.conf";
inline constexpr char kSettingsSection[] = "main";

// The settings file's path, or nothing when the executable's path cannot be read.
std::optional<std::string> SettingsPath(os::Module& module);
// The same, saying on standard error, in one line, when there is none.
std::optional<std::string> FindSettingsFile(os::Module& module, os::Console& console);

// The watch's name: the name of the settings file at path without ".conf", "lapsewarden"
// without a path (or for a file named only ".conf").
std::string WatchName(const std::optional<std::string>& path, std::string_view separators);

// A reader on the settings file, or nothing without a path: then all defaults stand.
std::unique_ptr<os::SettingsFile> OpenSettingsFile(os::SettingsReader& reader,
                                                   const std::optional<std::string>& path);

// The settings from an open file, every key of the table in its order, each missing or
// malformed value replaced by its default; no file: all defaults.
WatchSettings LoadSettings(os::SettingsFile* file);

// A key's text in the file, or nothing when the key is missing (or there is no file).
std::optional<std::string> ReadKeyText(os::SettingsFile* file, const char* key);

// Every setting from one reading of the file at path; a file that is there but cannot be read
// is said on console's standard error, when one is given. A file named by the user (named)
// that is not there or cannot be read raises ESettingsError: a user who names a file means it.
WatchSettings ReadSettingsFile(os::SettingsReader& reader, const std::optional<std::string>& path,
                               os::Console* console = nullptr, bool named = false);

// Why a settings file the user named cannot be used ("it does not exist", "permission
// denied"), or nothing; file is the open reader on it.
std::optional<std::string> NamedFileProblem(const os::SettingsFile* file);

// Raises ESettingsError for a negative pause, which the watchdog cannot take.
void RefuseNegativePauses(const WatchSettings& settings, std::string_view settingsPath);

// Raises ESettingsError for a hostsNeeded above the number of targets: no cycle could count as
// answered, and the alarm would stand for ever.
void RefuseUnmeetableHostsNeeded(const WatchSettings& settings, std::string_view settingsPath);

}  // namespace lw
