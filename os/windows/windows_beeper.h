// Windows only: the simple beep of MessageBeep.
#pragma once

#include "os/beeper.h"

namespace lw::os::windows {

class WindowsBeeper final : public Beeper {
 public:
  bool Beep() override;
};

}  // namespace lw::os::windows
