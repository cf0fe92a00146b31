// Linux only: SIGHUP caught, or left to end the watch where it is a terminal's hangup, and the
// pause it ends.
#include "linux_watch_requests.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "reload_signal.h"

namespace lw::os::linux_os {

namespace {

// Whether SIGHUP would end the process as a terminal's hangup: it has a controlling terminal
// and the signal's default action (not nohup's ignore).
bool HangsUpWithItsTerminal() {
  struct sigaction current {};
  if (sigaction(SIGHUP, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) return false;
  const int terminal = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  if (terminal < 0) return false;
  close(terminal);
  return true;
}

}  // namespace

LinuxWatchRequests::LinuxWatchRequests() {
  // SIGHUP reads the settings again instead of ending the watch, except where it is a hangup:
  // run by hand on a terminal, closing that ends the watch at once, as it always did. Caught,
  // it ends the pause it comes in (or the next one), and the cycle then ends as after a whole
  // pause. Started programs get the default again, as exec resets a handler.
  if (HangsUpWithItsTerminal()) {
    ReleaseReloadSignal();
  } else {
    CatchReloadSignal();
  }
}

void LinuxWatchRequests::Pause(std::uint32_t milliseconds) {
  SleepUnlessReload(milliseconds);
}

bool LinuxWatchRequests::ReloadTaken() {
  return TakeReloadRequest();
}

}  // namespace lw::os::linux_os
