// POSIX only: standard error and code offsets within the executable.
#include "posix_console.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace lw::os::posix {

void PosixConsole::WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

std::uint32_t PosixConsole::CodeOffset(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return 0;
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

}  // namespace lw::os::posix
