// Linux only: writing every byte of a text to a descriptor.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace lw::os::linux_os {

// Writes every byte, across short writes and interrupting signals; 0, or the errno of the
// failure. A write that takes nothing of what is left is EIO: a device that accepts nothing
// cannot hold the caller in a loop.
inline int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace lw::os::linux_os
