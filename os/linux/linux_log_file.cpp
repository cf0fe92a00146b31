// Linux only: the log's file calls over open, write and close.
#include "linux_log_file.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "errno_codes.h"
#include "unique_fd.h"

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

}  // namespace

LinuxLogFile::LinuxLogFile() : overridesPermissions_(HasEffectiveCapability(CAP_DAC_OVERRIDE)) {}

OpenResult LinuxLogFile::OpenForAppending(const std::string& name) {
  // Opening first answers the existence test and the open in one call, where asking first and
  // opening then would take two path lookups; the outcomes are the same in every case.
  UniqueFd file(open(name.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  if (!file.valid()) {
    // Absent, or a directory, which counts as absent: create it (a directory then refuses).
    if (errno != ENOENT && errno != EISDIR) return Failed(errno);
    const int created = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (created < 0) return Failed(errno);
    return {created, 0};
  }
  // A file without any write permission is read-only, as the read-only attribute makes it. The
  // open above has refused it already unless this process overrides permissions.
  if (!overridesPermissions_) return {file.release(), 0};
  struct stat status {};
  if (fstat(file.get(), &status) != 0) return Failed(errno);
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Failed(EACCES);
  return {file.release(), 0};
}

SystemErrorCode LinuxLogFile::Write(FileHandle handle, std::string_view bytes) {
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

SystemErrorCode LinuxLogFile::Close(FileHandle handle) {
  // On Linux the descriptor is gone after close whatever it reports, so EINTR is no failure.
  if (close(static_cast<int>(handle)) != 0 && errno != EINTR) return SystemErrorFromErrno(errno);
  return 0;
}

}  // namespace lw::os::linux_os
