// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#pragma once

#include "os/file_replacer.h"

namespace lw::os::linux_os {

class LinuxFileReplacer final : public FileReplacer {
 public:
  LinuxFileReplacer();
  std::optional<std::string> ReplaceContents(const std::string& path,
                                             std::string_view contents) override;

 private:
  bool umaskHidesReading_ = true;
};

}  // namespace lw::os::linux_os
