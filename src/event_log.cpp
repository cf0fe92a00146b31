#include "event_log.h"

#include <utility>

#include "errors.h"

namespace lw {

namespace {

// Closes the file on every path; Close() reports the result when the caller wants it.
class OpenedFile {
 public:
  OpenedFile(os::LogFile& files, os::FileHandle handle) : files_(files), handle_(handle) {}
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  ~OpenedFile() {
    if (handle_ != os::kInvalidFileHandle) files_.Close(handle_);
  }
  os::SystemErrorCode Close() {
    return files_.Close(std::exchange(handle_, os::kInvalidFileHandle));
  }

 private:
  os::LogFile& files_;
  os::FileHandle handle_;
};

}  // namespace

EventLog::EventLog(os::LogFile& files, os::Clock& clock, DateTimeFormat format)
    : files_(files), clock_(clock), format_(std::move(format)) {}

void EventLog::WriteLogLine(std::string_view message, LineFacts /*facts*/) {
  const os::OpenResult opened = files_.OpenForAppending(kLogFileName);
  if (opened.handle == os::kInvalidFileHandle) throw EInOutError(opened.error);
  OpenedFile file(files_, opened.handle);

  line_.clear();
  // A line that an earlier run's write left cut short is ended first, so that this run's
  // first line stands on a line of its own.
  if (!started_) {
    started_ = true;
    const char last = files_.LastByte(opened.handle, kLogFileName);
    if (last == '\r') {
      line_ = "\n";
    } else if (last != '\n') {
      line_ = "\r\n";
    }
  }
  AppendTimestamp(line_, format_, clock_.LocalTime());
  line_ += ' ';
  line_ += message;
  line_ += "\r\n";

  if (const os::SystemErrorCode error = files_.Write(opened.handle, line_))
    throw EInOutError(error);
  if (const os::SystemErrorCode error = file.Close()) throw EInOutError(error);
}

}  // namespace lw
