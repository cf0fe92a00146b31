// Linux only: signals whose default action would end or stop the watchdog where an error, or
// nothing at all, is the right outcome.
#pragma once

namespace lw::os::linux_os {

// Sets SIGPIPE (standard error closed by its reader), SIGXFSZ (the file size limit: the write
// then fails with EFBIG, reported like a full disk) and SIGTTOU (a background run on a terminal
// set to tostop, at its first beep) to ignored: a disposition, not a handler, which started
// programs do not inherit, as the launcher resets every signal for them.
void IgnoreDisruptiveSignals();

}  // namespace lw::os::linux_os
