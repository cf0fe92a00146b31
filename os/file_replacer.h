// Putting a new file in place of an old one whole, so that a reader never sees half of it.
#pragma once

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
};

}  // namespace lw::os
