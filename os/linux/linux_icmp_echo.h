// Linux only: gethostbyname_r and gethostbyname2_r for the lookups, and an ICMP or ICMPv6
// datagram socket (raw as the fallback) for the echo, bound where a source is chosen.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "icmp_packet.h"
#include "os/icmp_echo.h"
#include "random_bytes.h"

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
  // Its own sockets, random numbers and round trip; the hint of an ICMP socket refused is left
  // to this one.
  std::unique_ptr<IcmpEcho> Another() const override;

  // Whether the IPv4 lookup found an address.
  bool LookUpHost(const std::string& host, Ipv4Address& address) {
    return LookUpIpv4(host, address) == LookUpOutcome::kFound;
  }

  // What the probes asked of the kernel, counted from the start.
  struct SocketCounts {
    std::uint64_t datagramAsked = 0;  // datagram sockets asked for, granted or not
    std::uint64_t rawOpened = 0;
    // Raw sockets that had the identifier filter attached: only those that others' echo
    // replies from the destination reached, and those opened in the ten minutes after.
    std::uint64_t identifierFiltered = 0;
  };
  const SocketCounts& Counts() const { return counts_; }

 private:
  // What the probe knows of one open socket; the handle given out is its descriptor.
  struct EchoSocket {
    int fd = -1;
    int family = 0;
    bool raw = false;
    bool sourceUsable = true;  // false: the chosen source could not be had, nothing is sent
    bool identifierFiltered = false;
    std::uint16_t identifier = 0;  // of the requests on a raw socket: a fresh random one
  };

  IcmpHandle Open(int family);
  // A datagram socket where allowed, a raw one as the fallback; -1 and the cause otherwise.
  int OpenSocket(int family, bool& raw, int& error);
  // Binds a new socket to the chosen source; false when that source cannot be used.
  bool BindToSource(int fd, int family) const;
  EchoSocket* Find(IcmpHandle handle);
  // Keeps a raw socket's queue to the destination's replies before the request goes out.
  void NarrowRawSocket(EchoSocket& socket, const sockaddr* to, socklen_t toSize);
  void FilterIdentifier(EchoSocket& socket);
  // Others' echo replies came from a destination: raw sockets are filtered for a while.
  void SawOthersReplies();
  template <typename Expected>
  Expected NextExpected(const EchoSocket& socket);
  // Sends the request to the destination and waits for the packet that matches accepts.
  template <typename Address, typename Matches>
  std::uint32_t Exchange(EchoSocket& socket, const Address& to, const EchoRequest& request,
                         void* replyBuffer, std::size_t replySize, std::uint32_t waitMilliseconds,
                         const Matches& matches);

  IcmpSockets sockets_;
  EchoSource source_;
  std::uint16_t sequence_ = 0;
  bool hintGiven_ = false;
  std::optional<std::uint32_t> roundTrip_;
  std::vector<EchoSocket> open_;
  RandomPool random_;
  // The identifier a raw socket's requests never take: the process id, read once (the process
  // never forks without an exec).
  std::uint16_t processIdentifier_ = static_cast<std::uint16_t>(getpid());
  SocketCounts counts_;
  // On the monotonic clock, in milliseconds: until when raw sockets are filtered, and until when
  // a refused datagram socket is not asked for again.
  std::int64_t filterUntil_ = 0;
  std::int64_t datagramRefusedUntil_ = 0;
  static constexpr std::int64_t kFilterAfterOthersMilliseconds = 10 * 60 * 1000;
  static constexpr std::int64_t kDatagramRetryMilliseconds = 10 * 60 * 1000;
};

}  // namespace lw::os::linux_os
