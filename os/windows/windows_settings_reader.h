// Windows only: GetPrivateProfileStringA.
#pragma once

#include "os/settings_reader.h"

namespace lw::os::windows {

// The path the platform's reader is given for path: a relative name from the working directory,
// not from the Windows directory where the reader would look for it.
std::string SettingsFileFullPath(const std::string& path);

class WindowsSettingsReader final : public SettingsReader {
 public:
  std::unique_ptr<SettingsFile> Open(const std::string& path) override;
  // The settings file beside the executable is the one a user edits: no link to resolve.
  std::string RealPath(const std::string& path) override { return path; }
  // From the ANSI code page, which the platform's reader reads the file in.
  std::string TextAsUtf8(const std::string& text) override;
};

}  // namespace lw::os::windows
