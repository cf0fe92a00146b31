// The echo probe: one ICMP echo request to the watched host per call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "os/icmp_echo.h"
#include "watch_services.h"
#include "watch_settings.h"

namespace lw {

inline constexpr std::size_t kEchoReplyBufferSize = 128;
// How long the echo call waits for the reply, unless probeTimeout says otherwise.
inline constexpr std::uint32_t kEchoWaitMilliseconds = 1000;

// Which addresses a host is probed at (ipVersion below): kAnyIpVersion probes an IPv6 literal
// over IPv6 and a name over IPv4, over IPv6 only when the IPv4 lookup found no address.

// The host's first IPv4 address; all zero when the lookup fails.
os::LookUpOutcome ResolveIpv4Address(os::IcmpEcho& icmp, const std::string& host,
                                     os::Ipv4Address& address);

// Whether one echo request to the host was answered within waitMilliseconds; ipVersion 4 or 6
// probes that family only. Raises nothing.
bool ProbeHost(os::IcmpEcho& icmp, const std::string& host, int ipVersion = kAnyIpVersion,
               std::uint32_t waitMilliseconds = kEchoWaitMilliseconds);

// Where the probe's echo requests to host go, found by the lookups a probe makes, in the same
// order and by the same rules; for the settings check.
struct ProbeTarget {
  std::optional<os::NumericAddress> address;  // nothing when no lookup found one
  // What each lookup made answered, in order: "IPv4: no address", "IPv6: found".
  std::vector<std::pair<int, os::LookUpOutcome>> lookups;
};
ProbeTarget FindProbeTarget(os::IcmpEcho& icmp, const std::string& host,
                            int ipVersion = kAnyIpVersion);

class EchoProbe final : public Prober {
 public:
  explicit EchoProbe(os::IcmpEcho& icmp, int ipVersion = kAnyIpVersion,
                     std::uint32_t waitMilliseconds = kEchoWaitMilliseconds)
      : icmp_(icmp), ipVersion_(ipVersion), waitMilliseconds_(waitMilliseconds) {}
  bool ProbeHost(const std::string& host) override {
    return lw::ProbeHost(icmp_, host, ipVersion_, waitMilliseconds_);
  }
  std::optional<std::uint32_t> LastRoundTripMicroseconds() const override {
    return icmp_.LastRoundTripMicroseconds();
  }
  // The first host probed here, each other one at the same time from a thread of its own with
  // an echo service of its own, so that silent hosts cost one wait between them; one after
  // another where the system gives no other echo service.
  std::vector<TargetProbe> ProbeHosts(const std::vector<std::string>& hosts) override;

 private:
  os::IcmpEcho& icmp_;
  int ipVersion_;
  std::uint32_t waitMilliseconds_;
  std::vector<std::unique_ptr<os::IcmpEcho>> others_;  // one for each host after the first
};

}  // namespace lw
