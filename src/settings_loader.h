// Reading the settings file "lapsewarden.conf" that lies beside the executable.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "../os/settings_reader.h"
#include "watch_settings.h"

namespace lw {

inline constexpr char kSettingsFileName[] = "lapsewarden.conf";
inline constexpr char kSettingsSection[] = "main";

// The path up to and including its last separator; empty when it has none.
std::string_view DirectoryOf(std::string_view path, std::string_view separators);
// The path after its last separator.
std::string_view FileNameOf(std::string_view path, std::string_view separators);

// The settings file's path, or nothing when the executable's path cannot be read.
std::optional<std::string> SettingsPath(os::SettingsReader& reader);

// The settings from the file, every missing or malformed value replaced by its default.
WatchSettings LoadSettings(os::SettingsReader& reader);
// The same from the file at a path found already; nothing: all defaults.
WatchSettings LoadSettings(os::SettingsReader& reader, const std::optional<std::string>& path);

// Raises ESettingsError for a negative pause, which the watchdog cannot take.
void RefuseNegativePauses(const WatchSettings& settings, std::string_view settingsPath);

}  // namespace lw
