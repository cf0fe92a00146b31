// Windows only: a file replaced whole by writing a temporary file beside it and moving it over.
#pragma once

#include "os/file_replacer.h"

namespace lw::os::windows {

class WindowsFileReplacer final : public FileReplacer {
 public:
  std::optional<std::string> ReplaceContents(const std::string& path,
                                             std::string_view contents) override;
  bool SameFile(const std::string& a, const std::string& b) override;
};

}  // namespace lw::os::windows
