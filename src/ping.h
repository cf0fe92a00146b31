// The echo probe: one ICMP echo request to the watched host per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/icmp_echo.h"
#include "watch_services.h"

namespace lw {

inline constexpr std::size_t kEchoReplyBufferSize = 128;
// How long the echo call waits for the reply.
inline constexpr std::uint32_t kEchoWaitMilliseconds = 1000;

// The host's first IPv4 address; all zero when the lookup fails.
void ResolveHostAddress(os::IcmpEcho& icmp, const std::string& host, os::Ipv4Address& address);

// Whether one echo request to the host was answered. Raises nothing.
bool ProbeHost(os::IcmpEcho& icmp, const std::string& host);

class EchoProbe final : public Prober {
 public:
  explicit EchoProbe(os::IcmpEcho& icmp) : icmp_(icmp) {}
  bool ProbeHost(const std::string& host) override { return lw::ProbeHost(icmp_, host); }

 private:
  os::IcmpEcho& icmp_;
};

}  // namespace lw
