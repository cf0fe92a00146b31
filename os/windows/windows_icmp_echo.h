// Windows only: Windows Sockets for the lookups and the ICMP library for the echo, over IPv4
// and IPv6.
#pragma once

#include <memory>

#include "os/icmp_echo.h"

namespace lw::os::windows {

class WindowsIcmpEcho final : public IcmpEcho {
 public:
  void StartNetwork() override;
  void StopNetwork() override;
  LookUpOutcome LookUpIpv4(const std::string& host, Ipv4Address& address) override;
  LookUpOutcome LookUpIpv6(const std::string& host, Ipv6Destination& address) override;
  std::optional<NumericAddress> ParseNumericAddress(const std::string& text) override;
  IcmpHandle OpenIcmp() override;
  void CloseIcmp(IcmpHandle handle) override;
  std::uint32_t SendEcho(IcmpHandle handle, const Ipv4Address& destination, void* replyBuffer,
                         std::size_t replySize, std::uint32_t waitMilliseconds) override;
  IcmpHandle OpenIcmp6() override;
  std::uint32_t SendEcho6(IcmpHandle handle, const Ipv6Destination& destination, void* replyBuffer,
                          std::size_t replySize, std::uint32_t waitMilliseconds) override;
  void SetEchoSource(const EchoSource& source) override { source_ = source; }
  std::optional<std::uint32_t> LastRoundTripMicroseconds() const override { return roundTrip_; }
  // The ICMP library sends as routed, or from a source address; it has no choice of interface.
  bool CanChooseInterface() const override { return false; }
  std::unique_ptr<IcmpEcho> Another() const override {
    auto another = std::make_unique<WindowsIcmpEcho>();
    another->source_ = source_;
    return another;
  }

 private:
  EchoSource source_;
  std::optional<std::uint32_t> roundTrip_;
};

}  // namespace lw::os::windows
