// The settings reader: key=value texts from an INI file.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace lw::os {

// One INI file, opened for reading its keys.
class SettingsFile {
 public:
  virtual ~SettingsFile() = default;
  // The text of key in section, at most 2047 characters; defaultText when the file, the
  // section or the key is missing.
  virtual std::string ReadText(const std::string& section, const std::string& key,
                               const std::string& defaultText) = 0;

  // For the settings check: whether the file was there to read; the names of the keys in
  // section, as written; and how many sections of that name the file holds (0 when that
  // cannot be told).
  virtual bool Found() const = 0;
  virtual std::vector<std::string> KeyNames(const std::string& section) = 0;
  virtual int SectionCount(const std::string& section) = 0;
};

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // A reader on the INI file at path; a missing or unreadable file is no error, its keys are
  // all missing. Whatever the file is read into is released with the reader.
  virtual std::unique_ptr<SettingsFile> Open(const std::string& path) = 0;
};

}  // namespace lw::os
