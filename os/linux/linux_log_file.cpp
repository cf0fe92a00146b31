// Linux only: the log's file calls over open, write and close.
#include "linux_log_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/path_parts.h"
#include "errno_codes.h"
#include "file_trust.h"
#include "unique_fd.h"
#include "write_all.h"

namespace lw::os::linux_os {

namespace {

OpenResult Failed(int error) {
  return {kInvalidFileHandle, SystemErrorFromErrno(error)};
}

bool HasEffectiveCapability(unsigned capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (syscall(SYS_capget, &header, data) != 0) return true;  // unknown: check every file
  return (data[capability / 32].effective & (1u << (capability % 32))) != 0;
}

// Opens without following a link that may not be followed. O_NONBLOCK: a FIFO cannot hold the
// open up; O_NOCTTY: a terminal does not become the controlling one.
int OpenChecked(const std::string& name, int flags, uid_t user) {
  flags |= O_WRONLY | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const int fd = open(name.c_str(), flags | O_NOFOLLOW, 0666);
  if (fd >= 0 || errno != ELOOP) return fd;
  if (!MayFollowLink(name, user)) {
    errno = EACCES;
    return -1;
  }
  return open(name.c_str(), flags, 0666);
}

// The system error of an open: a FIFO without a reader, a socket or a device without its driver
// (ENXIO) is no log file.
OpenResult FailedOpen(int error) {
  return Failed(error == ENXIO ? EACCES : error);
}

}  // namespace

LinuxLogFile::LinuxLogFile()
    : overridesPermissions_(HasEffectiveCapability(CAP_DAC_OVERRIDE)), user_(geteuid()) {}

OpenResult LinuxLogFile::OpenForAppending(const std::string& name) {
  // Opening first answers the existence test and the open in one call, where asking first and
  // opening then would take two path lookups; the outcomes are the same in every case.
  UniqueFd file(OpenChecked(name, 0, user_));
  bool created = false;
  bool empty = false;
  if (!file.valid()) {
    // Absent, or a directory, which counts as absent: create it (a directory then refuses).
    if (errno != ENOENT && errno != EISDIR) return FailedOpen(errno);
    // O_EXCL never follows a link. What appeared meanwhile, or a link that may be followed
    // (a user's own, dangling one, say), is opened the checked way and emptied.
    file = UniqueFd(
        open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666));
    created = file.valid();
    if (!file.valid() && errno == EEXIST) {
      file = UniqueFd(OpenChecked(name, O_CREAT, user_));
      empty = true;
    }
    if (!file.valid()) return FailedOpen(errno);
  }
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return Failed(errno);
  // Only a file or a device takes lines: a FIFO or a socket under that name is refused.
  if (!S_ISREG(status.st_mode) && !S_ISCHR(status.st_mode)) return Failed(EACCES);
  if (!created && !IsOwnedOrSafe(name, status, user_)) return Failed(EACCES);
  // A file without any write permission is read-only, as the read-only attribute makes it. The
  // open has refused it already unless this process overrides permissions.
  if (overridesPermissions_ && !created && (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Failed(EACCES);
  }
  if (S_ISCHR(status.st_mode)) {
    // A device may block; the non-blocking open was only for the open's sake.
    fcntl(file.get(), F_SETFL, O_APPEND);
  } else if (empty && ftruncate(file.get(), 0) != 0) {
    return Failed(errno);
  }
  return {file.release(), 0};
}

SystemErrorCode LinuxLogFile::Write(FileHandle handle, std::string_view bytes) {
  // One write carries the whole line, so that appenders never interleave inside a line; a
  // short write goes on with the rest.
  const int error = WriteAll(static_cast<int>(handle), bytes);
  return error == 0 ? 0 : SystemErrorFromErrno(error);
}

char LinuxLogFile::LastByte(FileHandle handle, const std::string& name) {
  struct stat written {};
  if (fstat(static_cast<int>(handle), &written) != 0 || !S_ISREG(written.st_mode) ||
      written.st_size == 0) {
    return '\n';
  }
  // The log is open for writing only: its last byte is read through a second descriptor, and
  // only when that one opens the very same file.
  const UniqueFd reading(open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat reopened {};
  if (!reading.valid() || fstat(reading.get(), &reopened) != 0 ||
      reopened.st_dev != written.st_dev || reopened.st_ino != written.st_ino) {
    return '\n';
  }
  char last = '\n';
  return pread(reading.get(), &last, 1, written.st_size - 1) == 1 ? last : '\n';
}

SystemErrorCode LinuxLogFile::Close(FileHandle handle) {
  // On Linux the descriptor is gone after close whatever it reports, so EINTR is no failure.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return SystemErrorFromErrno(errno);
  return 0;
}

std::optional<std::string> LogWriteProblem(const std::string& name) {
  struct stat status {};
  if (lstat(name.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) return "a directory has its name";
    if (access(name.c_str(), W_OK) != 0)
      return std::string("it cannot be written: ") + strerror(errno);
    return std::nullopt;
  }
  const std::string directory = DirectoryHolding(name);
  if (access(directory.c_str(), W_OK | X_OK) != 0) {
    return "its directory " + directory + " cannot be written: " + strerror(errno);
  }
  return std::nullopt;
}

}  // namespace lw::os::linux_os
