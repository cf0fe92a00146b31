// Windows only: the simple beep of MessageBeep.
#include "windows_beeper.h"

#include <windows.h>

namespace lw::os::windows {

bool WindowsBeeper::Beep() {
  return MessageBeep(0xFFFFFFFF) != FALSE;
}

}  // namespace lw::os::windows
