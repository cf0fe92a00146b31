// Windows only: the simple beep of MessageBeep.
#include "windows_beeper.h"

#include <windows.h>

namespace lw::os::windows {

void WindowsBeeper::Beep() {
  MessageBeep(0xFFFFFFFF);
}

}  // namespace lw::os::windows
