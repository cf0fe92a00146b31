// POSIX only: a beep is a BEL byte written to the controlling terminal.
#pragma once

#include "../beeper.h"

namespace lw::os::posix {

class PosixBeeper final : public Beeper {
 public:
  void Beep() override;
};

}  // namespace lw::os::posix
