// Linux only: a file replaced whole by writing a temporary file beside it and renaming it.
#include "linux_file_replacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "unique_fd.h"

namespace lw::os::linux_os {

namespace {

std::string Problem(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// Writes every byte, across short writes and interrupting signals.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    if (written == 0) {
      errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Moves the new file to the name of the old one. Renaming over an existing file makes ext4
// (auto_da_alloc) start writing the new file's blocks at once, about 250 µs a cycle here; an
// exchange of the two names is as atomic for readers and costs a sixth of that, and the old
// file is then removed under the temporary name. A crash may cost the figures of one cycle,
// which the next cycle writes again.
std::optional<std::string> PutInPlace(const std::string& temporary, const std::string& path) {
  if (renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    if (unlink(temporary.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    const int error = errno;
    // A directory at the file's name: put it back, as a rename over it would fail.
    renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE);
    unlink(temporary.c_str());
    return Problem(path, error);
  }
  // No file there yet, or a file system that cannot exchange names.
  if (rename(temporary.c_str(), path.c_str()) == 0) return std::nullopt;
  const int error = errno;
  unlink(temporary.c_str());
  return Problem(path, error);
}

}  // namespace

LinuxFileReplacer::LinuxFileReplacer() {
  // Read once: the program never changes its umask, and the call that reads it also sets it.
  const mode_t mask = umask(0);
  umask(mask);
  umaskHidesReading_ = (mask & 0644) != 0;
}

std::optional<std::string> LinuxFileReplacer::ReplaceContents(const std::string& path,
                                                              std::string_view contents) {
  if (path.empty()) return "no file name";
  // Beside the file, so that the rename stays within one file system; a name a collector
  // that reads "*.prom" files passes over. A planted link is not followed, a FIFO cannot hold
  // the open up.
  const std::string temporary = path + ".tmp";
  UniqueFd fd(open(temporary.c_str(),
                   O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                   0644));
  if (!fd.valid()) return Problem(temporary, errno);
  struct stat status {};
  if (fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return temporary + ": not a regular file";
  }
  const auto fail = [&](const std::string& what) {
    const int error = errno;
    fd.Reset();
    unlink(temporary.c_str());
    return Problem(what, error);
  };
  // Readable by the collector's user whatever the umask; the metrics are no secret.
  if (umaskHidesReading_ && fchmod(fd.get(), 0644) != 0) return fail(temporary);
  if (!WriteAll(fd.get(), contents)) return fail(temporary);
  if (close(fd.release()) != 0) return fail(temporary);
  return PutInPlace(temporary, path);
}

}  // namespace lw::os::linux_os
