// POSIX only: the log's file calls over open, write and close.
#include "posix_log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "errno_codes.h"
#include "unique_fd.h"

namespace lw::os::posix {

namespace {

OpenResult Failed(int error) {
  return {kInvalidFileHandle, SystemErrorFromErrno(error)};
}

}  // namespace

bool PosixLogFile::Exists(const std::string& name) {
  struct stat status {};
  return stat(name.c_str(), &status) == 0 && !S_ISDIR(status.st_mode);
}

OpenResult PosixLogFile::OpenForAppend(const std::string& name) {
  UniqueFd file(open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!file.valid()) return Failed(errno);
  // A file without any write permission is read-only for every user, root included, as a file
  // with the read-only attribute is where these logs come from.
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return Failed(errno);
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Failed(EACCES);
  return {file.release(), 0};
}

OpenResult PosixLogFile::Create(const std::string& name) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return Failed(errno);
  return {fd, 0};
}

SystemErrorCode PosixLogFile::Write(FileHandle handle, std::string_view bytes) {
  // One write carries the whole line, so that appenders never interleave inside a line; a
  // short write goes on with the rest.
  while (!bytes.empty()) {
    const ssize_t written = write(static_cast<int>(handle), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return SystemErrorFromErrno(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

SystemErrorCode PosixLogFile::Close(FileHandle handle) {
  // On Linux the descriptor is gone after close whatever it reports, so EINTR is no failure.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return SystemErrorFromErrno(errno);
  return 0;
}

}  // namespace lw::os::posix
