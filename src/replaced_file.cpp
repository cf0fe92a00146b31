/*
 * Stops with ESettingsError when a file the watch replaces whole is also the log, the settings
 * file or the other replaced file, testing each path against the first two before comparing the
 * pair.
 */
#include "replaced_file.h"

#include "errors.h"
#include "event_log.h"

namespace lw {

void RefuseReplacedFilesOverOwnFiles(const WatchSettings& settings,
                                     const std::optional<std::string>& settingsPath,
                                     os::FileReplacer& files) {
  // Only the messages use this fallback; without a settings path the comparison with the settings
  // file is skipped.
  const std::string where = settingsPath.value_or("the settings");
  const auto check = [&](const char* key, const std::string& path) {
    if (path.empty()) return;
    const auto refuse = [&](const std::string& what) {
      throw ESettingsError(std::string(key) + " is \"" + path + "\" in " + where +
                           ", but that is " + what + ", which every cycle would replace");
    };
    // A bare file name, so the log meant is the one in the working directory.
    if (files.SameFile(path, kLogFileName)) refuse(std::string("the log ") + kLogFileName);
    if (settingsPath && files.SameFile(path, *settingsPath)) refuse("the settings file itself");
  };
  check("metricsFile", settings.metricsFile);
  check("stateFile", settings.stateFile);
  if (!settings.metricsFile.empty() && files.SameFile(settings.stateFile, settings.metricsFile)) {
    throw ESettingsError("stateFile is \"" + settings.stateFile + "\" in " + where +
                         ", but that is the metrics file");
  }
}

}  // namespace lw
