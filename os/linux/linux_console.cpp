// Linux only: standard error.
#include "linux_console.h"

#include <unistd.h>

#include <cerrno>

namespace lw::os::linux_os {

void LinuxConsole::WriteError(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(STDERR_FILENO, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace lw::os::linux_os
