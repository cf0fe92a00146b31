// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#pragma once

#include "os/file_replacer.h"

namespace lw::os::linux_os {

class LinuxFileReplacer final : public FileReplacer {
 public:
  LinuxFileReplacer();
  std::optional<std::string> ReplaceContents(const std::string& path,
                                             std::string_view contents) override;
  bool SameFile(const std::string& a, const std::string& b) override;

 private:
  bool umaskHidesReading_ = true;
  bool staleRemoved_ = false;  // what a crash left is removed before the first write
};

}  // namespace lw::os::linux_os
