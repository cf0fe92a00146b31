// The settings reader: key=value texts from an INI file.
#pragma once

#include <string>

namespace lw::os {

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // The text of key in section of the INI file at path, at most 2047 characters; defaultText
  // when the file, the section or the key is missing.
  virtual std::string ReadText(const std::string& path, const std::string& section,
                               const std::string& key, const std::string& defaultText) = 0;
};

}  // namespace lw::os
