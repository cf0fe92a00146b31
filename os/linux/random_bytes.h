// Linux only: random bytes from the kernel's source, for what another user must not guess.
#pragma once

#include <sys/random.h>

#include <cerrno>
#include <cstddef>

namespace lw::os::linux_os {

// Random bytes for a value of type Bytes; zeros only where the kernel has none to give.
template <typename Bytes>
Bytes RandomBytes() {
  Bytes bytes{};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(reinterpret_cast<char*>(&bytes) + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
}

}  // namespace lw::os::linux_os
