// The file calls behind the event log. Failures are the system's error codes.
#pragma once

#include <cstdint>
#include <optional>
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
  // Opens the file for appending at its end when a file of that name exists (a directory does
  // not count), and creates it otherwise, emptying one that appeared meanwhile. A read-only
  // file is refused with access denied for every user, whatever the system lets a superuser do.
  virtual OpenResult OpenForAppending(const std::string& name) = 0;
  // Writes all bytes at the end of the file.
  virtual SystemErrorCode Write(FileHandle handle, std::string_view bytes) = 0;
  // The last byte of the open file named name, to tell a line that a write left cut short; a
  // line feed for an empty file, a device, or when it cannot be read.
  virtual char LastByte(FileHandle handle, const std::string& name) = 0;
  // Releases the handle in every case; reports whether closing succeeded.
  virtual SystemErrorCode Close(FileHandle handle) = 0;
};

}  // namespace lw::os
