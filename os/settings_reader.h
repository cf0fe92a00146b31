// The settings reader: key=value texts from an INI file.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace lw::os {

// One INI file, opened for reading its keys.
class SettingsFile {
 public:
  virtual ~SettingsFile() = default;
  // The text of key in section, at most 2047 characters; defaultText when the file, the
  // section or the key is missing.
  virtual std::string ReadText(const std::string& section, const std::string& key,
                               const std::string& defaultText) = 0;

  // The open's outcome, for the start's note on standard error, the state file's first start
  // and the settings check: whether the file was there to read, and why one that is there
  // could not be read ("permission denied", "it is a directory"; nothing when it was read or
  // is not there at all).
  virtual bool Found() const = 0;
  virtual std::optional<std::string> ReadProblem() const = 0;
  // For a file opened with OpenWritten: why it may not be believed, said as "belongs to another
  // user (uid 1000)"; its keys are all missing then. Nothing for any other.
  virtual std::optional<std::string> Distrust() const { return std::nullopt; }
};

class SettingsReader {
 public:
  virtual ~SettingsReader() = default;
  // A reader on the INI file at path; a missing or unreadable file is no error, its keys are
  // all missing. Whatever the file is read into is released with the reader.
  virtual std::unique_ptr<SettingsFile> Open(const std::string& path) = 0;
  // A reader on a file this program wrote and reads back (the state file), where another user
  // may have put something else: opened once, without following a link that user may have
  // made, judged as opened (this user's or root's, a regular file of one link, no larger than
  // maxBytes, under no directory another user may change) and read no further. A system
  // without these checks opens it as Open does.
  virtual std::unique_ptr<SettingsFile> OpenWritten(const std::string& path, std::size_t maxBytes) {
    (void)maxBytes;
    return Open(path);
  }
  // The path with its links resolved, as reports name the file a user edits (the link beside
  // the executable names the file in /etc); path itself when that cannot be told.
  virtual std::string RealPath(const std::string& path) = 0;
  // A text read from a settings file (or a path given to the program), in the system's
  // encoding, as UTF-8: each byte that encoding cannot read becomes U+FFFD.
  virtual std::string TextAsUtf8(const std::string& text) = 0;
};

}  // namespace lw::os
