// Linux only: INI texts from a settings file read once into memory.
#pragma once

#include <optional>
#include <string>

#include "os/settings_reader.h"

namespace lw::os::linux_os {

// The text of the settings file at path as the reader takes it (one saved as UTF-16 in the
// locale's encoding), or nothing when it cannot be read or is not there.
std::optional<std::string> SettingsFileText(const std::string& path);

class LinuxSettingsReader final : public SettingsReader {
 public:
  // Reads the whole file once; every key is then found in that one buffer.
  std::unique_ptr<SettingsFile> Open(const std::string& path) override;
  // By the rules of DistrustOfOwnFile and DistrustOfWay, on the one descriptor it reads.
  std::unique_ptr<SettingsFile> OpenWritten(const std::string& path, std::size_t maxBytes) override;
  std::string RealPath(const std::string& path) override;
  // From the encoding of the environment's locale (LC_ALL, LC_CTYPE, LANG).
  std::string TextAsUtf8(const std::string& text) override;
};

}  // namespace lw::os::linux_os
