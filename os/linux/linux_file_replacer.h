// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#pragma once

#include <string>
#include <vector>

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
  // The paths whose temporary files a crash left have been removed, before their first write.
  std::vector<std::string> cleaned_;
};

}  // namespace lw::os::linux_os
