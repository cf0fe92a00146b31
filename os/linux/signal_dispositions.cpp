// Linux only: signals whose default action would end or stop the watchdog where an error, or
// nothing at all, is the right outcome.
#include "signal_dispositions.h"

#include <signal.h>

#include <initializer_list>

namespace lw::os::linux_os {

void IgnoreDisruptiveSignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (const int signal : {SIGPIPE, SIGXFSZ, SIGTTOU}) sigaction(signal, &ignore, nullptr);
}

}  // namespace lw::os::linux_os
