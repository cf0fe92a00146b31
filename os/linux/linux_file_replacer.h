// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "os/file_replacer.h"
#include "random_bytes.h"
#include "unique_fd.h"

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
  // As the log's file is checked, and more: see DistrustOfOwnFile and DistrustOfWay.
  std::optional<std::string> DistrustReplacing(const std::string& path,
                                               std::size_t maxBytes) override;
  std::optional<std::string> DistrustOfDirectory(const std::string& path) override;
  void RemoveReplaced(const std::string& path) override;

 private:
  std::optional<std::string> Replace(const std::string& path, std::string_view contents,
                                     bool durable);
  // A file replaced here: the directory that holds it, opened at its first write once its way
  // was judged, so that every later name is taken in it; what a crash left there of our own
  // temporaries was removed then. And the device and inode of the file last put there.
  struct Place {
    std::string path;
    UniqueFd directory;
    std::string name;
    bool placed = false;
    dev_t device = 0;
    ino_t inode = 0;
  };
  // The place of path, opened at its first use; nothing, with the problem said, when its
  // directory cannot be opened or trusted.
  Place* PlaceOf(const std::string& path, std::string& problem);
  Place* Find(const std::string& path);

  std::function<std::string()> suffixes_;  // nothing: from random_
  RandomPool random_;
  bool umaskHidesReading_ = true;
  std::vector<Place> places_;
};

}  // namespace lw::os::linux_os
