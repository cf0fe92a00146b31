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

// One echo to 127.0.0.1; a raw socket's packets come with their IPv4 header.
inline bool BareEchoRoundTrip(std::uint16_t sequence) {
  static const int type = EchoSocketType(AF_INET, IPPROTO_ICMP);
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  const auto request = os::linux_os::BuildEchoRequest(static_cast<std::uint16_t>(getpid()),
                                                      sequence, os::linux_os::EchoPayload{});
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool answered = false;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >
      0) {
    std::uint8_t packet[1024];
    for (int i = 0; i < 4 && !answered; ++i) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) break;
      const ssize_t got = recv(fd, packet, sizeof packet, 0);
      const std::size_t icmp = type == SOCK_RAW ? 20 : 0;
      answered = got >= static_cast<ssize_t>(icmp + 8) && packet[icmp] == 0;
    }
  }
  close(fd);
  return answered;
}

// The same over ICMPv6 to ::1: the kernel fills in the checksum on either socket, and no IPv6
// header comes with what either receives.
inline bool BareEcho6RoundTrip(std::uint16_t sequence) {
  static const int type = EchoSocketType(AF_INET6, IPPROTO_ICMPV6);
  const int fd = socket(AF_INET6, type | SOCK_CLOEXEC, IPPROTO_ICMPV6);
  if (fd < 0) return false;
  const auto request = os::linux_os::BuildEcho6Request(static_cast<std::uint16_t>(getpid()),
                                                       sequence, os::linux_os::EchoPayload{});
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  to.sin6_addr = in6addr_loopback;
  bool answered = false;
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) >
      0) {
    std::uint8_t packet[1024];
    for (int i = 0; i < 4 && !answered; ++i) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 1000) <= 0) break;
      const ssize_t got = recv(fd, packet, sizeof packet, 0);
      answered = got >= 8 && packet[0] == 129;
    }
  }
  close(fd);
  return answered;
}

}  // namespace lw::bench
