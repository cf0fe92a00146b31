// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "os/file_replacer.h"

namespace lw::os::linux_os {

class LinuxFileReplacer final : public FileReplacer {
 public:
  // suffixes gives the random part of each temporary name; tests may hand it their own.
  explicit LinuxFileReplacer(std::function<std::string()> suffixes = nullptr);
  std::optional<std::string> ReplaceContentsDurably(const std::string& path,
                                                    std::string_view contents) override;
  std::optional<std::string> ReplaceContents(const std::string& path,
                                             std::string_view contents) override;
  bool SameFile(const std::string& a, const std::string& b) override;
  // As the log's file is checked, and more: see DistrustOfOwnFile.
  std::optional<std::string> Distrust(const std::string& path, std::size_t maxBytes) override;
  std::optional<std::string> DistrustReplacing(const std::string& path,
                                               std::size_t maxBytes) override;
  void RemoveReplaced(const std::string& path) override;

 private:
  std::optional<std::string> Replace(const std::string& path, std::string_view contents,
                                     bool durable);

  std::function<std::string()> suffixes_;
  bool umaskHidesReading_ = true;
  // The paths whose temporary files a crash left have been removed, before their first write.
  std::vector<std::string> cleaned_;
  // Per path, the device and inode of the file last put there.
  std::map<std::string, std::pair<dev_t, ino_t>> placed_;
};

}  // namespace lw::os::linux_os
