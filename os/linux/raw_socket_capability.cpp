// Linux only: CAP_NET_RAW held in the permitted set alone, raised into the effective set only
// around the calls that need it, so that started programs inherit no capability.
#include "raw_socket_capability.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lw::os::linux_os {

namespace {

constexpr unsigned kNetRawWord = CAP_NET_RAW / 32;
constexpr unsigned kNetRawBit = 1u << (CAP_NET_RAW % 32);

struct Capabilities {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
};

bool Get(Capabilities& capabilities) {
  return syscall(SYS_capget, &capabilities.header, capabilities.data) == 0;
}

bool Set(Capabilities& capabilities) {
  return syscall(SYS_capset, &capabilities.header, capabilities.data) == 0;
}

bool NetRawPermitted(const Capabilities& capabilities) {
  return (capabilities.data[kNetRawWord].permitted & kNetRawBit) != 0;
}

// Whether this process keeps CAP_NET_RAW in reserve, set at start, and its capabilities then:
// nothing else changes them, so raising and lowering need not ask for them again.
bool reserved = false;
Capabilities lowered;

}  // namespace

void KeepRawSocketCapabilityInReserve() {
  if (geteuid() == 0) return;
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_LOWER, CAP_NET_RAW, 0, 0);
  Capabilities capabilities;
  if (!Get(capabilities)) return;
  capabilities.data[kNetRawWord].effective &= ~kNetRawBit;
  capabilities.data[kNetRawWord].inheritable &= ~kNetRawBit;
  reserved = Set(capabilities) && NetRawPermitted(capabilities);
  lowered = capabilities;
}

RaisedRawSocketCapability::RaisedRawSocketCapability() {
  if (!reserved) return;
  Capabilities capabilities = lowered;
  capabilities.data[kNetRawWord].effective |= kNetRawBit;
  raised_ = Set(capabilities);
}

RaisedRawSocketCapability::~RaisedRawSocketCapability() {
  if (!raised_) return;
  Capabilities capabilities = lowered;
  Set(capabilities);
}

}  // namespace lw::os::linux_os
