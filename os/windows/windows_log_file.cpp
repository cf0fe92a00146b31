// Windows only: the log's file calls over CreateFileA, WriteFile and CloseHandle.
#include "windows_log_file.h"

#include <windows.h>

namespace lw::os::windows {

namespace {

HANDLE HandleOf(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

OpenResult Opened(HANDLE file) {
  if (file == INVALID_HANDLE_VALUE) return {kInvalidFileHandle, GetLastError()};
  return {reinterpret_cast<FileHandle>(file), 0};
}

}  // namespace

OpenResult WindowsLogFile::OpenForAppending(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  const bool exists =
      attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  if (!exists) {
    return Opened(CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  // Windows itself refuses this; said here too for a compatibility layer run as the Unix
  // superuser, which would not.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {kInvalidFileHandle, ERROR_ACCESS_DENIED};
  const HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  OpenResult result = Opened(file);
  if (result.handle == kInvalidFileHandle) return result;
  LARGE_INTEGER end{};
  if (!SetFilePointerEx(file, end, nullptr, FILE_END)) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return {kInvalidFileHandle, error};
  }
  return result;
}

SystemErrorCode WindowsLogFile::Write(FileHandle handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    if (!WriteFile(HandleOf(handle), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                   nullptr)) {
      return GetLastError();
    }
    if (written == 0) return ERROR_WRITE_FAULT;
    bytes.remove_prefix(written);
  }
  return 0;
}

char WindowsLogFile::LastByte(FileHandle handle, const std::string&) {
  // An existing log is open for reading too, at its end; a new one is empty.
  const HANDLE file = HandleOf(handle);
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return '\n';
  LARGE_INTEGER last{};
  last.QuadPart = size.QuadPart - 1;
  char byte = '\n';
  DWORD got = 0;
  const bool read = SetFilePointerEx(file, last, nullptr, FILE_BEGIN) &&
                    ReadFile(file, &byte, 1, &got, nullptr) && got == 1;
  LARGE_INTEGER end{};
  SetFilePointerEx(file, end, nullptr, FILE_END);
  return read ? byte : '\n';
}

SystemErrorCode WindowsLogFile::Close(FileHandle handle) {
  return CloseHandle(HandleOf(handle)) ? 0 : GetLastError();
}

}  // namespace lw::os::windows
