// The audible alarm: one simple beep per call.
#pragma once

namespace lw::os {

class Beeper {
 public:
  virtual ~Beeper() = default;
  // One beep; silently nothing where the system cannot sound one.
  virtual void Beep() = 0;
};

}  // namespace lw::os
