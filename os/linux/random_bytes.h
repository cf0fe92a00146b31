// Linux only: random bytes from the kernel's source, for what another user must not guess.
#pragma once

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lw::os::linux_os {

// Fills the bytes from the kernel's source; zeros stay where the kernel has none to give.
inline void FillRandom(void* bytes, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = getrandom(static_cast<char*>(bytes) + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
}

// The kernel's random bytes fetched a block at a time, so that a value a probe needs costs no
// call of its own: the bytes are the kernel's, each handed out once and then wiped.
class RandomPool {
 public:
  template <typename Bytes>
  Bytes Take() {
    static_assert(sizeof(Bytes) <= kSize);
    if (kSize - used_ < sizeof(Bytes)) {
      pool_.fill(0);
      FillRandom(pool_.data(), pool_.size());
      used_ = 0;
    }
    Bytes bytes{};
    std::memcpy(&bytes, pool_.data() + used_, sizeof bytes);
    std::memset(pool_.data() + used_, 0, sizeof bytes);
    used_ += sizeof bytes;
    return bytes;
  }

 private:
  static constexpr std::size_t kSize = 512;
  std::array<std::uint8_t, kSize> pool_{};
  std::size_t used_ = kSize;
};

}  // namespace lw::os::linux_os
