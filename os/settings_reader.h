// The settings reader: the executable's path and key=value texts from an INI file.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lw::os {

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // The characters that end a directory in a path of this system.
  virtual std::string_view DirectorySeparators() const = 0;
  // The full path of the running executable, or nothing when it cannot be read.
  virtual std::optional<std::string> ExecutablePath() = 0;
  // The text of key in section of the INI file at path, at most 2047 characters; defaultText
  // when the file, the section or the key is missing.
  virtual std::string ReadText(const std::string& path, const std::string& section,
                               const std::string& key, const std::string& defaultText) = 0;
};

}  // namespace lw::os
