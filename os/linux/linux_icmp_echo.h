// Linux only: gethostbyname_r and gethostbyname2_r for the lookups, and an ICMP or ICMPv6
// datagram socket (raw as the fallback) for the echo, bound where a source is chosen.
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
  bool CanChooseInterface() const override { return true; }

  // Whether the IPv4 lookup found an address.
  bool LookUpHost(const std::string& host, Ipv4Address& address) {
    return LookUpIpv4(host, address) == LookUpOutcome::kFound;
  }

 private:
  IcmpHandle Open(int family);
  // Binds a new socket to the chosen source; false when that source cannot be used.
  bool BindToSource(int fd, int family) const;

  IcmpSockets sockets_;
  EchoSource source_;
  std::uint16_t sequence_ = 0;
  bool hintGiven_ = false;
  std::optional<std::uint32_t> roundTrip_;
};

}  // namespace lw::os::linux_os
