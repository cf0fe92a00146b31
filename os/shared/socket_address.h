// An address of the echo service as the BSD socket calls take it, for both systems' layers: one
// conversion, not one a call.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

#include <cstddef>
#include <cstring>

#include "os/icmp_echo.h"

namespace lw::os {

inline sockaddr_in SocketAddressOf(const Ipv4Address& address) {
  sockaddr_in socket{};
  socket.sin_family = AF_INET;
  std::memcpy(&socket.sin_addr, address.data(), address.size());
  return socket;
}

inline sockaddr_in6 SocketAddressOf(const Ipv6Destination& address) {
  sockaddr_in6 socket{};
  socket.sin6_family = AF_INET6;
  std::memcpy(&socket.sin6_addr, address.address.data(), address.address.size());
  socket.sin6_scope_id = address.zone;
  return socket;
}

// What call (a bind, say) returns for the address as a socket address and its length.
template <typename Call>
auto WithSocketAddress(const NumericAddress& address, const Call& call) {
  if (address.version == 6) {
    const sockaddr_in6 socket = SocketAddressOf(address.ipv6);
    return call(reinterpret_cast<const sockaddr*>(&socket), sizeof socket);
  }
  const sockaddr_in socket = SocketAddressOf(address.ipv4);
  return call(reinterpret_cast<const sockaddr*>(&socket), sizeof socket);
}

}  // namespace lw::os
