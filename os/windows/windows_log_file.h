// Windows only: the log's file calls over CreateFileA, WriteFile and CloseHandle.
#pragma once

#include "os/log_file.h"

namespace lw::os::windows {

class WindowsLogFile final : public LogFile {
 public:
  OpenResult OpenForAppending(const std::string& name) override;
  SystemErrorCode Write(FileHandle handle, std::string_view bytes) override;
  char LastByte(FileHandle handle, const std::string& name) override;
  SystemErrorCode Close(FileHandle handle) override;
};

}  // namespace lw::os::windows
