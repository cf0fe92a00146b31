// Linux only: standard output and error.
#include "linux_console.h"

#include <unistd.h>

#include <cerrno>

namespace lw::os::linux_os {

namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(fd, text.data(), text.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void LinuxConsole::WriteError(std::string_view text) {
  WriteAll(STDERR_FILENO, text);
}

void LinuxConsole::WriteOutput(std::string_view text) {
  WriteAll(STDOUT_FILENO, text);
}

}  // namespace lw::os::linux_os
