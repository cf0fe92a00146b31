// Windows only: a file replaced whole by writing a temporary file beside it and moving it over.
#include "windows_file_replacer.h"

#include <windows.h>

namespace lw::os::windows {

namespace {

std::string Problem(const std::string& what, DWORD error) {
  return what + ": system error " + std::to_string(error);
}

}  // namespace

std::optional<std::string> WindowsFileReplacer::ReplaceContents(const std::string& path,
                                                                std::string_view contents) {
  if (path.empty()) return "no file name";
  // Beside the file, so that the move stays within one volume; a name a collector that reads
  // "*.prom" files passes over.
  const std::string temporary = path + ".tmp";
  const HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return Problem(temporary, GetLastError());
  bool written = true;
  for (std::string_view left = contents; written && !left.empty();) {
    DWORD count = 0;
    const DWORD chunk = left.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left.size());
    written = WriteFile(file, left.data(), chunk, &count, nullptr) && count > 0;
    left.remove_prefix(count);
  }
  DWORD error = written ? 0 : GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error == 0 && !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    error = GetLastError();
    DeleteFileA(temporary.c_str());
    return Problem(path, error);
  }
  if (error != 0) {
    DeleteFileA(temporary.c_str());
    return Problem(temporary, error);
  }
  return std::nullopt;
}

}  // namespace lw::os::windows
