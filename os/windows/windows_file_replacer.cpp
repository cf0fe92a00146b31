// Windows only: a file replaced whole by writing a temporary file beside it and moving it over.
#include "windows_file_replacer.h"

#include <stdlib.h>  // rand_s, declared as the build defines _CRT_RAND_S
#include <windows.h>

#include <string>

#include "system_error_text.h"

namespace lw::os::windows {

namespace {

std::string Problem(const std::string& what, DWORD error) {
  return what + ": " + SystemErrorText(error);
}

// 16 hexadecimal digits from the system's random source.
std::string RandomSuffix() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string suffix;
  for (int word = 0; word < 2; ++word) {
    unsigned int bits = 0;
    rand_s(&bits);
    for (int i = 0; i < 8; ++i) suffix += kDigits[(bits >> (4 * i)) & 0xF];
  }
  return suffix;
}

// The full path, upper-cased: Windows names ignore case.
std::string FullPath(const std::string& path) {
  char full[MAX_PATH];
  const DWORD length = GetFullPathNameA(path.c_str(), MAX_PATH, full, nullptr);
  std::string text = (length == 0 || length >= MAX_PATH) ? path : std::string(full, length);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '/') c = '\\';
  }
  return text;
}

// A reader that opened the file without FILE_SHARE_DELETE (Go's os.Open, so windows_exporter's
// textfile collector) keeps it from being moved over while it reads, for the moment a scrape
// takes: the move is tried again, a bounded while, rather than the cycle's figures lost. A file
// that is read-only, which no wait changes, is not waited for.
constexpr int kMoveAttempts = 50;
constexpr DWORD kMoveRetryMilliseconds = 20;

bool MoveOver(const std::string& temporary, const std::string& path) {
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(path.c_str());
    const bool held = (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
                      attributes != INVALID_FILE_ATTRIBUTES &&
                      !(attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    if (!held || attempt == kMoveAttempts) {
      SetLastError(error);
      return false;
    }
    Sleep(kMoveRetryMilliseconds);
  }
}

}  // namespace

bool WindowsFileReplacer::SameFile(const std::string& a, const std::string& b) {
  return FullPath(a) == FullPath(b);
}

std::optional<std::string> WindowsFileReplacer::ReplaceContents(const std::string& path,
                                                                std::string_view contents) {
  if (path.empty()) return "no file name";
  // Beside the file, so that the move stays within one volume, under a name a collector that
  // reads "*.prom" files passes over. Created here (CREATE_NEW) under a name no one can guess:
  // never a file that another user planted there.
  std::string temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 3 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = path + ".tmp." + RandomSuffix();
    file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    return Problem(path + ": no temporary file beside it", GetLastError());
  }
  bool written = true;
  for (std::string_view left = contents; written && !left.empty();) {
    DWORD count = 0;
    const DWORD chunk = left.size() > 0x10000000 ? 0x10000000 : static_cast<DWORD>(left.size());
    written = WriteFile(file, left.data(), chunk, &count, nullptr) && count > 0;
    left.remove_prefix(count);
  }
  DWORD error = written ? 0 : GetLastError();
  if (!CloseHandle(file) && error == 0) error = GetLastError();
  if (error == 0 && !MoveOver(temporary, path)) {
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
