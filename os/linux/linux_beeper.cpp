// Linux only: a beep is a BEL byte written to the controlling terminal.
#include "linux_beeper.h"

#include <fcntl.h>
#include <unistd.h>

#include "unique_fd.h"

namespace lw::os::linux_os {

bool LinuxBeeper::Beep() {
  // A process without a controlling terminal, a service for one, cannot beep: nothing happens.
  // O_NOCTTY keeps the terminal from becoming ours; O_NONBLOCK keeps a stopped terminal from
  // holding up the watch loop.
  const UniqueFd terminal(open("/dev/tty", O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!terminal.valid()) return false;
  const char bell = '\a';
  [[maybe_unused]] const ssize_t written = write(terminal.get(), &bell, 1);
  return true;
}

}  // namespace lw::os::linux_os
