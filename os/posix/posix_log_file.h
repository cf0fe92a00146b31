// POSIX only: the log's file calls over open, write and close.
#pragma once

#include "../log_file.h"

namespace lw::os::posix {

class PosixLogFile final : public LogFile {
 public:
  bool Exists(const std::string& name) override;
  OpenResult OpenForAppend(const std::string& name) override;
  OpenResult Create(const std::string& name) override;
  SystemErrorCode Write(FileHandle handle, std::string_view bytes) override;
  SystemErrorCode Close(FileHandle handle) override;
};

}  // namespace lw::os::posix
