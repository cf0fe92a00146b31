// Windows only: Windows Sockets 1.1 for the lookup and the ICMP library for the echo.
#pragma once

#include "os/icmp_echo.h"

namespace lw::os::windows {

class WindowsIcmpEcho final : public IcmpEcho {
 public:
  void StartNetwork() override;
  void StopNetwork() override;
  bool LookUpHost(const std::string& host, Ipv4Address& address) override;
  IcmpHandle OpenIcmp() override;
  void CloseIcmp(IcmpHandle handle) override;
  std::uint32_t SendEcho(IcmpHandle handle, const Ipv4Address& destination, void* replyBuffer,
                         std::size_t replySize, std::uint32_t waitMilliseconds) override;
};

}  // namespace lw::os::windows
