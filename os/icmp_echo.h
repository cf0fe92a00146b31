// The network library, the host-name resolver and the ICMP echo service.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lw::os {

// An IPv4 address in network byte order; all zero means "no address".
using Ipv4Address = std::array<std::uint8_t, 4>;

// An IPv6 address in network byte order, with the zone (interface index) of a link-local one.
using Ipv6Address = std::array<std::uint8_t, 16>;
struct Ipv6Destination {
  Ipv6Address address{};
  std::uint32_t zone = 0;  // 0: none
  bool operator==(const Ipv6Destination&) const = default;
};

// An address written as numbers: "192.0.2.1", "2001:db8::1", "fe80::1%eth0".
struct NumericAddress {
  int version = 4;  // 4 or 6
  Ipv4Address ipv4{};
  Ipv6Destination ipv6{};
  bool operator==(const NumericAddress&) const = default;
};

// How a lookup of one address family ended.
enum class LookUpOutcome {
  kFound,
  kNoAddress,  // the resolver answered: no address of that family for the name
  kFailed,     // no answer to be had (a resolver that does not answer, an error)
};

// Where every echo request leaves from: a source address, an interface, or both.
struct EchoSource {
  std::optional<NumericAddress> address;
  std::string interfaceName;  // empty: as routed
};

// An opened ICMP handle, opaque to the caller.
using IcmpHandle = std::intptr_t;
inline constexpr IcmpHandle kInvalidIcmpHandle = -1;

class IcmpEcho {
 public:
  virtual ~IcmpEcho() = default;

  // Every StartNetwork is paired with exactly one StopNetwork.
  virtual void StartNetwork() = 0;
  virtual void StopNetwork() = 0;

  // The first IPv4 address of the host in the resolver's order.
  virtual LookUpOutcome LookUpIpv4(const std::string& host, Ipv4Address& address) = 0;
  // The first IPv6 address of the host in the resolver's order.
  virtual LookUpOutcome LookUpIpv6(const std::string& host, Ipv6Destination& address) = 0;
  // The address a text writes in numbers, or nothing for any other text (a name, say).
  virtual std::optional<NumericAddress> ParseNumericAddress(const std::string& text) = 0;

  // kInvalidIcmpHandle when no ICMP handle can be had.
  virtual IcmpHandle OpenIcmp() = 0;
  virtual void CloseIcmp(IcmpHandle handle) = 0;

  // Sends one echo request carrying random data and waits up to waitMilliseconds for its echo
  // reply, which must bring the data back. Returns the number of replies stored in
  // replyBuffer when the first is that echo reply (1 on Linux; IcmpSendEcho's count on
  // Windows), 0 otherwise.
  virtual std::uint32_t SendEcho(IcmpHandle handle, const Ipv4Address& destination,
                                 void* replyBuffer, std::size_t replySize,
                                 std::uint32_t waitMilliseconds) = 0;

  // The same over ICMPv6; the unspecified address "::" is refused without sending.
  virtual IcmpHandle OpenIcmp6() = 0;
  virtual std::uint32_t SendEcho6(IcmpHandle handle, const Ipv6Destination& destination,
                                  void* replyBuffer, std::size_t replySize,
                                  std::uint32_t waitMilliseconds) = 0;

  // The round trip of the last request that SendEcho or SendEcho6 reported answered, in
  // microseconds: from sending it to its reply; nothing before the first.
  virtual std::optional<std::uint32_t> LastRoundTripMicroseconds() const = 0;

  // Every later request of either family leaves from there. A source that cannot be used (not
  // this host's address, no such interface, the other family) makes those requests unanswered.
  virtual void SetEchoSource(const EchoSource& source) = 0;
  // Whether requests can be sent through a chosen interface on this system.
  virtual bool CanChooseInterface() const = 0;

  // Another echo service of the same kind and source, to probe with from another thread while
  // this one probes; nothing where probes cannot be made at once.
  virtual std::unique_ptr<IcmpEcho> Another() const { return nullptr; }
};

}  // namespace lw::os
