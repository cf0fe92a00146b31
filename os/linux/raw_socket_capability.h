// Linux only: CAP_NET_RAW held in the permitted set alone, raised into the effective set only
// around the calls that need it, so that started programs inherit no capability.
#pragma once

namespace lw::os::linux_os {

// For a process that is not root: takes CAP_NET_RAW out of the ambient, inheritable and
// effective sets, keeping it (where it is held) in the permitted set only. A program it starts
// then cannot have it; under the shipped unit, which grants nothing else, it holds no capability
// at all. What an administrator grants beside it for the alarm programs (CAP_NET_ADMIN, say)
// passes on. Root is left as it is: its programs are root too.
void KeepRawSocketCapabilityInReserve();

// CAP_NET_RAW in the effective set for the life of the object, where it is permitted.
class RaisedRawSocketCapability {
 public:
  RaisedRawSocketCapability();
  RaisedRawSocketCapability(const RaisedRawSocketCapability&) = delete;
  RaisedRawSocketCapability& operator=(const RaisedRawSocketCapability&) = delete;
  ~RaisedRawSocketCapability();

 private:
  bool raised_ = false;
};

}  // namespace lw::os::linux_os
