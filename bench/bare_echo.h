// The least an echo round trip can cost: a socket of its own, one request of the probe's size,
// its reply. Datagram sockets where the group range admits one, raw otherwise, found once.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include "os/linux/icmp_packet.h"

namespace lw::bench {

inline int EchoSocketType(int family, int protocol) {
  const int probe = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
  if (probe < 0) return SOCK_RAW;
  close(probe);
  return SOCK_DGRAM;
}

// One echo to the loopback address of a family: 127.0.0.1, whose raw socket's packets come with
// their IPv4 header, or ::1, where the kernel fills in the checksum and no header comes.
template <int Family>
bool BareRoundTrip(std::uint16_t sequence) {
  constexpr bool six = Family == AF_INET6;
  constexpr int protocol = six ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
  static const int type = EchoSocketType(Family, protocol);
  const int fd = socket(Family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) return false;
  const auto identifier = static_cast<std::uint16_t>(getpid());
  const os::linux_os::EchoPayload payload{};
  const auto request = six ? os::linux_os::BuildEcho6Request(identifier, sequence, payload)
                           : os::linux_os::BuildEchoRequest(identifier, sequence, payload);
  sockaddr_storage to{};
  socklen_t toSize;
  if (six) {
    auto& to6 = reinterpret_cast<sockaddr_in6&>(to);
    to6.sin6_family = AF_INET6;
    to6.sin6_addr = in6addr_loopback;
    toSize = sizeof to6;
  } else {
    auto& to4 = reinterpret_cast<sockaddr_in&>(to);
    to4.sin_family = AF_INET;
    to4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    toSize = sizeof to4;
  }
  const std::size_t header = (!six && type == SOCK_RAW) ? 20 : 0;
  const std::uint8_t reply = six ? 129 : 0;
  bool answered = false;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), toSize) > 0) {
    std::uint8_t packet[1024];
    for (int i = 0; i < 4 && !answered; ++i) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) break;
      const ssize_t got = recv(fd, packet, sizeof packet, 0);
      answered = got >= static_cast<ssize_t>(header + 8) && packet[header] == reply;
    }
  }
  close(fd);
  return answered;
}

inline bool BareEchoRoundTrip(std::uint16_t sequence) {
  return BareRoundTrip<AF_INET>(sequence);
}
inline bool BareEcho6RoundTrip(std::uint16_t sequence) {
  return BareRoundTrip<AF_INET6>(sequence);
}

}  // namespace lw::bench
