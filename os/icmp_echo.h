// The network library, the host-name resolver and the ICMP echo service.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lw::os {

// An IPv4 address in network byte order; all zero means "no address".
using Ipv4Address = std::array<std::uint8_t, 4>;

// An opened ICMP handle, opaque to the caller.
using IcmpHandle = std::intptr_t;
inline constexpr IcmpHandle kInvalidIcmpHandle = -1;

class IcmpEcho {
 public:
  virtual ~IcmpEcho() = default;

  // Every StartNetwork is paired with exactly one StopNetwork.
  virtual void StartNetwork() = 0;
  virtual void StopNetwork() = 0;

  // The first IPv4 address of the host, or false when the resolver has none.
  virtual bool LookUpHost(const std::string& host, Ipv4Address& address) = 0;

  // kInvalidIcmpHandle when no ICMP handle can be had.
  virtual IcmpHandle OpenIcmp() = 0;
  virtual void CloseIcmp(IcmpHandle handle) = 0;

  // Sends one echo request without data and waits up to waitMilliseconds for its echo reply.
  // Returns the number of replies stored in replyBuffer: 1 for an echo reply, 0 otherwise.
  virtual std::uint32_t SendEcho(IcmpHandle handle, const Ipv4Address& destination,
                                 void* replyBuffer, std::size_t replySize,
                                 std::uint32_t waitMilliseconds) = 0;
};

}  // namespace lw::os
