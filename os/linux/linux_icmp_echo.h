// Linux only: gethostbyname_r for the lookup, and an ICMP datagram socket (raw as the fallback) for
// the echo.
#pragma once

#include <cstdint>

#include "os/icmp_echo.h"

namespace lw::os::linux_os {

enum class IcmpSockets {
  kDatagramThenRaw,  // the program's choice: no privilege needed where the group range allows
  kDatagramOnly,
  kRawOnly,
};

class LinuxIcmpEcho final : public IcmpEcho {
 public:
  explicit LinuxIcmpEcho(IcmpSockets sockets = IcmpSockets::kDatagramThenRaw);

  // The network library needs no start on this system.
  void StartNetwork() override {}
  void StopNetwork() override {}
  bool LookUpHost(const std::string& host, Ipv4Address& address) override;
  IcmpHandle OpenIcmp() override;
  void CloseIcmp(IcmpHandle handle) override;
  std::uint32_t SendEcho(IcmpHandle handle, const Ipv4Address& destination, void* replyBuffer,
                         std::size_t replySize, std::uint32_t waitMilliseconds) override;

 private:
  IcmpSockets sockets_;
  std::uint16_t sequence_ = 0;
  bool hintGiven_ = false;
};

}  // namespace lw::os::linux_os
