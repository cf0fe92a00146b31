// Linux only: SIGHUP held until the watch pauses, where ppoll lets it through.
#include "reload_signal.h"

#include <poll.h>
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <csignal>

namespace lw::os::linux_os {

namespace {

volatile std::sig_atomic_t reloadRequested = 0;
bool catching = false;

void RequestReload(int) {
  reloadRequested = 1;
}

sigset_t OnlySighup() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGHUP);
  return set;
}

// Before main and before every other initialiser of the program: a service manager's reload
// that comes the moment after exec must not find SIGHUP's default action, which ends the
// process. Started programs get an empty mask of their own.
__attribute__((constructor(101))) void HoldReloadSignal() {
  const sigset_t hup = OnlySighup();
  sigprocmask(SIG_BLOCK, &hup, nullptr);
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000L;
}

}  // namespace

void CatchReloadSignal() {
  struct sigaction reload {};
  reload.sa_handler = RequestReload;
  sigemptyset(&reload.sa_mask);
  // SA_RESTART: should it ever arrive outside a pause, the file calls go on.
  reload.sa_flags = SA_RESTART;
  sigaction(SIGHUP, &reload, nullptr);
  catching = true;
}

void ReleaseReloadSignal() {
  const sigset_t hup = OnlySighup();
  sigprocmask(SIG_UNBLOCK, &hup, nullptr);
}

bool TakeReloadRequest() {
  if (reloadRequested == 0) return false;
  reloadRequested = 0;
  return true;
}

void SleepUnlessReload(std::uint32_t milliseconds) {
  if (milliseconds == 0) return;
  // The mask of the pause: as it is, with SIGHUP let through where it is caught.
  sigset_t during;
  sigprocmask(SIG_SETMASK, nullptr, &during);
  if (catching) sigdelset(&during, SIGHUP);
  const std::int64_t end = MonotonicMilliseconds() + milliseconds;
  for (std::int64_t left = milliseconds; left > 0 && reloadRequested == 0;
       left = end - MonotonicMilliseconds()) {
    const timespec wait{static_cast<time_t>(left / 1000),
                        static_cast<long>(left % 1000) * 1000000L};
    if (ppoll(nullptr, 0, &wait, &during) == 0) return;  // the whole pause
    // EINTR: the reload request, or another signal that does not shorten the pause.
  }
}

}  // namespace lw::os::linux_os
