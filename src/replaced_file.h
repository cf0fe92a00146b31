// A file the watch replaces whole after a cycle (the metrics, the kept outage): a failure is
// said once on standard error, until a write succeeds again, and never ends the cycle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "os/console.h"
#include "os/file_replacer.h"

namespace lw {

class ReplacedFile {
 public:
  // what names the file in the report: "the metrics file".
  ReplacedFile(os::FileReplacer& files, os::Console& console, std::string what)
      : files_(files), console_(console), what_(std::move(what)) {}
  // Whether the contents are now in place at path.
  bool Replace(const std::string& path, std::string_view contents) {
    const std::optional<std::string> problem = files_.ReplaceContents(path, contents);
    if (problem && !failing_) {
      console_.WriteError("lapsewarden: " + what_ + " " + path + " cannot be written: " + *problem +
                          "; the watch goes on and tries again after every cycle\n");
    }
    failing_ = problem.has_value();
    return !failing_;
  }
  // Whether the contents are now in place at path, where the file there, if any, may be
  // replaced: one that may not (another user's, too large) is left as it is, and said once.
  bool ReplaceOwn(const std::string& path, std::string_view contents, std::size_t maxBytes) {
    const std::optional<std::string> distrust = files_.Distrust(path, maxBytes);
    if (!distrust) return Replace(path, contents);
    if (!failing_) {
      console_.WriteError("lapsewarden: " + what_ + " " + path + " " + *distrust +
                          ", so it is left as it is; the watch goes on and looks again after "
                          "every cycle\n");
    }
    failing_ = true;
    return false;
  }
  bool Failing() const { return failing_; }

 private:
  os::FileReplacer& files_;
  os::Console& console_;
  std::string what_;
  bool failing_ = false;
};

}  // namespace lw
