// Linux only: SIGHUP as the request to read the settings again. It is blocked from the
// program's first moments (before main) and let through only while the watch pauses, so that
// one sent early is held rather than ending the process, and one sent in a pause ends the pause.
#pragma once

#include <cstdint>

namespace lw::os::linux_os {

// Catches SIGHUP as a reload request from now on; it stays blocked outside the pauses.
void CatchReloadSignal();
// Lets SIGHUP through with the disposition it has (a terminal's hangup that ends the watch); one
// held since the start is delivered now.
void ReleaseReloadSignal();
// Whether a reload was asked for since the last call.
bool TakeReloadRequest();
// Sleeps for milliseconds, or less when a reload is asked for meanwhile (or was before).
void SleepUnlessReload(std::uint32_t milliseconds);

}  // namespace lw::os::linux_os
