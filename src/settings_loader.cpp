#include "settings_loader.h"

#include "errors.h"
#include "integer_text.h"
#include "module_path.h"

namespace lw {

std::optional<std::string> SettingsPath(os::Module& module) {
  const std::optional<std::string> executable = module.ExecutablePath();
  if (!executable) return std::nullopt;
  return std::string(DirectoryOf(*executable, module.DirectorySeparators())) + kSettingsFileName;
}

WatchSettings LoadSettings(os::SettingsReader& reader, const std::optional<std::string>& path) {
  WatchSettings settings;
  if (!path) return settings;  // without the executable's path there is no file to read

  const auto text = [&](const char* key, const std::string& fallback) {
    return reader.ReadText(*path, kSettingsSection, key, fallback);
  };
  const auto integer = [&](const char* key, std::int32_t fallback) {
    return IntegerOrDefault(text(key, std::string()), fallback);
  };

  settings.host = text("host", settings.host);
  settings.normalPingInterval = integer("normalPingInterval", settings.normalPingInterval);
  settings.failurePingInterval = integer("failurePingInterval", settings.failurePingInterval);
  settings.alertInterval = integer("alertInterval", settings.alertInterval);
  settings.beepLength = integer("beepLength", settings.beepLength);
  settings.runProgram = text("runProgram", settings.runProgram);
  return settings;
}

void RefuseNegativePauses(const WatchSettings& settings, std::string_view settingsPath) {
  const auto refuse = [&](const char* key, std::int32_t value) {
    if (value >= 0) return;
    throw ESettingsError(std::string(key) + " is " + std::to_string(value) + " in " +
                         std::string(settingsPath) + ", but a pause cannot be negative");
  };
  refuse("normalPingInterval", settings.normalPingInterval);
  refuse("failurePingInterval", settings.failurePingInterval);
}

}  // namespace lw
