// The audible alarm: one simple beep per call.
#pragma once

namespace lw::os {

class Beeper {
 public:
  virtual ~Beeper() = default;
  // One beep; silently nothing where the system cannot sound one. Returns whether it may have
  // sounded: false where there is nowhere to sound it (no terminal), so that no more are
  // waited for.
  virtual bool Beep() = 0;
};

}  // namespace lw::os
