// The file calls behind the event log. Failures are the system's error codes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace lw::os {

using FileHandle = std::intptr_t;
inline constexpr FileHandle kInvalidFileHandle = -1;

// The system's error code of a failed file call; 0 is success.
using SystemErrorCode = std::uint32_t;

struct OpenResult {
  FileHandle handle = kInvalidFileHandle;
  SystemErrorCode error = 0;
};

class LogFile {
 public:
  virtual ~LogFile() = default;
  // A file of that name exists and is no directory.
  virtual bool Exists(const std::string& name) = 0;
  // Opens an existing file for appending; never creates it.
  virtual OpenResult OpenForAppend(const std::string& name) = 0;
  // Creates the file, emptying one that appeared meanwhile.
  virtual OpenResult Create(const std::string& name) = 0;
  // Writes all bytes at the end of the file.
  virtual SystemErrorCode Write(FileHandle handle, std::string_view bytes) = 0;
  // Releases the handle in every case; reports whether closing succeeded.
  virtual SystemErrorCode Close(FileHandle handle) = 0;
};

}  // namespace lw::os
