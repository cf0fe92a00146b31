// Linux only: standard output and error.
#include "linux_console.h"

#include <unistd.h>

#include "write_all.h"

namespace lw::os::linux_os {

namespace {

// What cannot be written to a console is lost: there is nowhere else to say it.
void Write(int fd, std::string_view text) {
  WriteAll(fd, text);
}

}  // namespace

void LinuxConsole::WriteError(std::string_view text) {
  Write(STDERR_FILENO, text);
}

void LinuxConsole::WriteOutput(std::string_view text) {
  Write(STDOUT_FILENO, text);
}

}  // namespace lw::os::linux_os
