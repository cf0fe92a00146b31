// A file the watch replaces whole after a cycle (the metrics, the kept outage): a failure is
// said once on standard error, until a write succeeds again, and never ends the cycle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "os/console.h"
#include "os/file_replacer.h"
#include "watch_loop.h"
#include "watch_settings.h"

namespace lw {

// Raises ESettingsError when metricsFile or stateFile names the log or the settings file (at
// settingsPath, when there is one), or both name one file: replacing it would overwrite the
// log or destroy the settings.
void RefuseReplacedFilesOverOwnFiles(const WatchSettings& settings,
                                     const std::optional<std::string>& settingsPath,
                                     os::FileReplacer& files);

class ReplacedFile {
 public:
  // what names the file in the report: "the metrics file".
  ReplacedFile(os::FileReplacer& files, os::Console& console, std::string what)
      : files_(files), console_(console), what_(std::move(what)) {}
  // Whether the contents are now in place at path; durably: on the disk before the name stands.
  bool Replace(const std::string& path, std::string_view contents, bool durable = false) {
    const std::optional<std::string> problem = durable
                                                   ? files_.ReplaceContentsDurably(path, contents)
                                                   : files_.ReplaceContents(path, contents);
    if (problem && !failing_) {
      console_.WriteError("lapsewarden: " + what_ + " " + path + " cannot be written: " + *problem +
                          "; the watch goes on and tries again after every cycle\n");
    }
    failing_ = problem.has_value();
    return !failing_;
  }
  // Whether the contents are now in place at path, where the file there, if any, may be
  // replaced: one that may not (another user's, too large) is left as it is, and said once.
  bool ReplaceOwn(const std::string& path, std::string_view contents, std::size_t maxBytes,
                  bool durable = false) {
    const std::optional<std::string> distrust = files_.DistrustReplacing(path, maxBytes);
    if (!distrust) return Replace(path, contents, durable);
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

// The one writer of a file replaced after a cycle with a text of the watch's state (the
// metrics, the kept outage): each kind says what its file holds and when it is due.
class ReplacedFileWriter : public CycleObserver {
 public:
  void ProbeDone(const WatchState& state, std::int32_t silentMilliseconds) final {
    if (std::optional<std::string> text = TextAfterProbe(state, silentMilliseconds)) Write(*text);
  }
  void CycleDone(const WatchState& state) final {
    if (std::optional<std::string> text = TextAfterCycle(state, file_.Failing())) Write(*text);
  }

 protected:
  // maxBytes: the largest file at path that is taken to be this writer's own and replaced; 0:
  // any file there is replaced. durable: each text on the disk before it stands (a file a
  // restart needs, written seldom).
  ReplacedFileWriter(os::FileReplacer& files, os::Console& console, std::string what,
                     std::string path, std::size_t maxBytes, bool durable = false)
      : file_(files, console, std::move(what)),
        path_(std::move(path)),
        maxBytes_(maxBytes),
        durable_(durable) {}
  // The text due after the probe, before the pause; nothing: none is due then.
  virtual std::optional<std::string> TextAfterProbe(const WatchState& /*state*/,
                                                    std::int32_t /*silentMilliseconds*/) {
    return std::nullopt;
  }
  // The text due after the pause; nothing: the file holds what is due. failing: the last write
  // did not put its text in place.
  virtual std::optional<std::string> TextAfterCycle(const WatchState& state, bool failing) = 0;
  // Whether the text is now in place.
  bool Write(std::string_view text) {
    return maxBytes_ == 0 ? file_.Replace(path_, text, durable_)
                          : file_.ReplaceOwn(path_, text, maxBytes_, durable_);
  }

 private:
  ReplacedFile file_;
  std::string path_;
  std::size_t maxBytes_;
  bool durable_;
};

}  // namespace lw
