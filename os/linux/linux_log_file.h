// Linux only: the log's file calls over open, write and close.
#pragma once

#include <sys/types.h>

#include "os/log_file.h"

namespace lw::os::linux_os {

class LinuxLogFile final : public LogFile {
 public:
  LinuxLogFile();
  OpenResult OpenForAppending(const std::string& name) override;
  SystemErrorCode Write(FileHandle handle, std::string_view bytes) override;
  char LastByte(FileHandle handle, const std::string& name) override;
  SystemErrorCode Close(FileHandle handle) override;

 private:
  // Whether this process may write files whatever their permissions say (root, say).
  bool overridesPermissions_;
  uid_t user_;  // the effective user, which this program never changes
};

// For the settings check: why the log of that name could not be created or written, or
// nothing; it creates nothing.
std::optional<std::string> LogWriteProblem(const std::string& name);

}  // namespace lw::os::linux_os
