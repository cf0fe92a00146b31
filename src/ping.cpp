#include "ping.h"

#include <array>

namespace lw {

namespace {

// Keeps the network library started for the life of one lookup.
class NetworkSession {
 public:
  explicit NetworkSession(os::IcmpEcho& icmp) : icmp_(icmp) { icmp_.StartNetwork(); }
  NetworkSession(const NetworkSession&) = delete;
  NetworkSession& operator=(const NetworkSession&) = delete;
  ~NetworkSession() { icmp_.StopNetwork(); }

 private:
  os::IcmpEcho& icmp_;
};

class OpenedIcmp {
 public:
  explicit OpenedIcmp(os::IcmpEcho& icmp) : icmp_(icmp), handle_(icmp.OpenIcmp()) {}
  OpenedIcmp(const OpenedIcmp&) = delete;
  OpenedIcmp& operator=(const OpenedIcmp&) = delete;
  ~OpenedIcmp() {
    if (valid()) icmp_.CloseIcmp(handle_);
  }
  bool valid() const { return handle_ != os::kInvalidIcmpHandle; }
  os::IcmpHandle handle() const { return handle_; }

 private:
  os::IcmpEcho& icmp_;
  os::IcmpHandle handle_;
};

}  // namespace

void ResolveHostAddress(os::IcmpEcho& icmp, const std::string& host, os::Ipv4Address& address) {
  NetworkSession network(icmp);
  os::Ipv4Address found{};
  // Whatever the resolver left behind, a failed lookup is the all-zero address.
  address = icmp.LookUpHost(host, found) ? found : os::Ipv4Address{};
}

bool ProbeHost(os::IcmpEcho& icmp, const std::string& host) {
  const OpenedIcmp handle(icmp);
  if (!handle.valid()) return false;

  os::Ipv4Address destination{};
  ResolveHostAddress(icmp, host, destination);

  std::array<std::uint8_t, kEchoReplyBufferSize> echoReplyBuffer;
  // Sent also to the all-zero address: the echo call itself refuses it.
  return icmp.SendEcho(handle.handle(), destination, echoReplyBuffer.data(), echoReplyBuffer.size(),
                       kEchoWaitMilliseconds) != 0;
}

}  // namespace lw
