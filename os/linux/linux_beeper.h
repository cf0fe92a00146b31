// Linux only: a beep is a BEL byte written to the controlling terminal.
#pragma once

#include "os/beeper.h"

namespace lw::os::linux_os {

class LinuxBeeper final : public Beeper {
 public:
  bool Beep() override;
};

}  // namespace lw::os::linux_os
