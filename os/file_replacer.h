// Putting a new file in place of an old one whole, so that a reader never sees half of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lw::os {

class FileReplacer {
 public:
  virtual ~FileReplacer() = default;
  // Writes the contents to a temporary file in the same directory, readable by every user,
  // and renames it over the file at path. Returns what went wrong, or nothing; the temporary
  // file is removed on failure. Raises nothing.
  virtual std::optional<std::string> ReplaceContents(const std::string& path,
                                                     std::string_view contents) = 0;
  // As ReplaceContents, and durably: the contents on the disk before the new name stands (the
  // file synced, and its directory after the rename), so that a power loss leaves the old file
  // or the new one, never an empty one; a signal that would end the program waits until the
  // file is in place, so that none is left half replaced. For a file that changes seldom and
  // that a restart needs. A system without the means replaces it as ReplaceContents does.
  virtual std::optional<std::string> ReplaceContentsDurably(const std::string& path,
                                                            std::string_view contents) {
    return ReplaceContents(path, contents);
  }
  // Whether two paths name the same file: the same file where both exist, the same name in the
  // same directory where neither does yet. So that a replaced file is never one the program
  // needs for something else.
  virtual bool SameFile(const std::string& a, const std::string& b) = 0;
  // Why a file at path, that the program wrote and replaces, may not be replaced: another
  // user's, a link to elsewhere, larger than maxBytes, under a directory another user may
  // change, ... What a replace by rename cannot harm is not held against it (a second link to
  // the file keeps the old contents; only the program's own name gets the new file). Nothing
  // where it may be, or where there is none. A system without these checks distrusts nothing.
  virtual std::optional<std::string> DistrustReplacing(const std::string& path,
                                                       std::size_t maxBytes) {
    (void)path;
    (void)maxBytes;
    return std::nullopt;
  }
  // Why no file under path's directory can be trusted to stay the program's (a directory on
  // the way another user may change), or nothing; what a replace refuses, for the check to say.
  virtual std::optional<std::string> DistrustOfDirectory(const std::string& path) {
    (void)path;
    return std::nullopt;
  }
  // Removes the file at path when it is still the one this replacer last put there (the same
  // device and inode); whatever else stands there now is left. A system without the means to
  // tell removes nothing.
  virtual void RemoveReplaced(const std::string& path) { (void)path; }
};

}  // namespace lw::os
