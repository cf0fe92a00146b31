// Windows only: whether a reply the ICMP library stored answers the request that was sent, judged
// apart from the sending so that crafted replies can test it.
#pragma once

#include <array>
#include <cstddef>

#include "os/icmp_echo.h"

namespace lw::os::windows {

// The random data each request carries and its reply must bring back.
inline constexpr std::size_t kEchoDataSize = 16;
using EchoData = std::array<unsigned char, kEchoDataSize>;

// The head of an ICMPv6 echo reply as the library stores it: the sender (port, flow, address,
// scope: 26 bytes, packed), the status at the next 4-byte boundary and the round trip; the
// reply's data follows.
inline constexpr std::size_t kIcmp6AddressOffset = 6;
inline constexpr std::size_t kIcmp6StatusOffset = 28;
inline constexpr std::size_t kIcmp6ReplyHeadSize = 36;

// The first reply in replyBuffer, an ICMP_ECHO_REPLY as IcmpSendEcho stores it: success, from
// the probed address (an unreachable report from a router, or a reply of another host, is
// stored as a reply too), with the request's data.
bool AnswersIpv4Request(const void* replyBuffer, const Ipv4Address& destination,
                        const EchoData& sent);

// The first reply in replyBuffer as Icmp6SendEcho2 stores it, judged alike.
bool AnswersIpv6Request(const void* replyBuffer, std::size_t replySize,
                        const Ipv6Address& destination, const EchoData& sent);

}  // namespace lw::os::windows
