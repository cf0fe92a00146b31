// Linux only: building ICMP echo requests and recognising their replies.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "os/icmp_echo.h"

namespace lw::os::linux_os {

inline constexpr std::size_t kIcmpHeaderSize = 8;
inline constexpr std::uint8_t kIcmpEchoReply = 0;
inline constexpr std::uint8_t kIcmpEchoRequest = 8;
inline constexpr std::uint8_t kIcmp6EchoRequest = 128;
inline constexpr std::uint8_t kIcmp6EchoReply = 129;
// Random data carried by every request, which its reply must bring back unchanged: a reply
// cannot be forged by one who knows only the identifier and the sequence.
inline constexpr std::size_t kEchoPayloadSize = 16;

using EchoPayload = std::array<std::uint8_t, kEchoPayloadSize>;
using EchoRequest = std::array<std::uint8_t, kIcmpHeaderSize + kEchoPayloadSize>;

std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size);

// An echo request carrying the payload, checksum filled in.
EchoRequest BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                             const EchoPayload& payload);

// The reply a request expects, over either family's address.
template <typename Address>
struct ExpectedEcho {
  Address from{};  // the address the request went to
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
  bool matchIdentifier = true;         // false where the kernel has matched it already
  std::optional<EchoPayload> payload;  // the data the reply must carry; nothing: any
};
using ExpectedReply = ExpectedEcho<Ipv4Address>;
using ExpectedReply6 = ExpectedEcho<Ipv6Address>;

// Whether a packet received from sender is the echo reply expected. withIpHeader: the packet
// starts with its IPv4 header, as on a raw socket, where the ICMP checksum is checked too (the
// kernel checks it for a datagram socket).
bool IsExpectedEchoReply(const std::uint8_t* packet, std::size_t size, bool withIpHeader,
                         const Ipv4Address& sender, const ExpectedReply& expected);

// An ICMPv6 echo request carrying the payload; its checksum, which covers the IPv6 addresses,
// is left for the kernel to fill in, as it does on every ICMPv6 socket.
EchoRequest BuildEcho6Request(std::uint16_t identifier, std::uint16_t sequence,
                              const EchoPayload& payload);

// Whether an ICMPv6 packet received from sender is the echo reply expected. Both socket types
// deliver it without the IPv6 header, its checksum already checked by the kernel.
bool IsExpectedEcho6Reply(const std::uint8_t* packet, std::size_t size, const Ipv6Address& sender,
                          const ExpectedReply6& expected);

}  // namespace lw::os::linux_os
