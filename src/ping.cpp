#include "ping.h"

#include <array>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>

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
  OpenedIcmp(os::IcmpEcho& icmp, os::IcmpHandle handle) : icmp_(icmp), handle_(handle) {}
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

// One echo request over ICMPv6.
bool ProbeIpv6(os::IcmpEcho& icmp, const os::Ipv6Destination& destination,
               std::uint32_t waitMilliseconds) {
  const OpenedIcmp handle(icmp, icmp.OpenIcmp6());
  if (!handle.valid()) return false;
  std::array<std::uint8_t, kEchoReplyBufferSize> echoReplyBuffer;
  return icmp.SendEcho6(handle.handle(), destination, echoReplyBuffer.data(),
                        echoReplyBuffer.size(), waitMilliseconds) != 0;
}

// Whether the host has an IPv6 address, and the first one.
bool LookUpIpv6(os::IcmpEcho& icmp, const std::string& host, os::Ipv6Destination& destination) {
  NetworkSession network(icmp);
  return icmp.LookUpIpv6(host, destination) == os::LookUpOutcome::kFound;
}

bool LookUpAndProbeIpv6(os::IcmpEcho& icmp, const std::string& host,
                        std::uint32_t waitMilliseconds) {
  os::Ipv6Destination destination;
  return LookUpIpv6(icmp, host, destination) && ProbeIpv6(icmp, destination, waitMilliseconds);
}

}  // namespace

os::LookUpOutcome ResolveIpv4Address(os::IcmpEcho& icmp, const std::string& host,
                                     os::Ipv4Address& address) {
  NetworkSession network(icmp);
  os::Ipv4Address found{};
  const os::LookUpOutcome outcome = icmp.LookUpIpv4(host, found);
  // Whatever the resolver left behind, a failed lookup is the all-zero address.
  address = outcome == os::LookUpOutcome::kFound ? found : os::Ipv4Address{};
  return outcome;
}

bool ProbeHost(os::IcmpEcho& icmp, const std::string& host, int ipVersion,
               std::uint32_t waitMilliseconds) {
  if (ipVersion != 4) {
    const std::optional<os::NumericAddress> literal = icmp.ParseNumericAddress(host);
    if (literal && literal->version == 6) return ProbeIpv6(icmp, literal->ipv6, waitMilliseconds);
    if (ipVersion == 6) return LookUpAndProbeIpv6(icmp, host, waitMilliseconds);
  }

  const OpenedIcmp handle(icmp, icmp.OpenIcmp());
  if (!handle.valid()) return false;

  os::Ipv4Address destination{};
  // A name without an IPv4 address is looked up once more, for IPv6, whatever ended the IPv4
  // lookup: a name server that does not answer may still leave the hosts file's IPv6 entry.
  // Found nowhere, it goes to the all-zero address as a failed lookup always did.
  if (ResolveIpv4Address(icmp, host, destination) != os::LookUpOutcome::kFound && ipVersion != 4) {
    os::Ipv6Destination six;
    if (LookUpIpv6(icmp, host, six)) return ProbeIpv6(icmp, six, waitMilliseconds);
  }

  std::array<std::uint8_t, kEchoReplyBufferSize> echoReplyBuffer;
  // Sent also to the all-zero address: the echo call itself refuses it.
  return icmp.SendEcho(handle.handle(), destination, echoReplyBuffer.data(), echoReplyBuffer.size(),
                       waitMilliseconds) != 0;
}

ProbeTarget FindProbeTarget(os::IcmpEcho& icmp, const std::string& host, int ipVersion) {
  ProbeTarget target;
  if (ipVersion != 4) {
    const std::optional<os::NumericAddress> literal = icmp.ParseNumericAddress(host);
    if (literal && literal->version == 6) {
      target.address = literal;
      return target;
    }
  }
  if (ipVersion != 6) {
    os::Ipv4Address address{};
    const os::LookUpOutcome outcome = ResolveIpv4Address(icmp, host, address);
    target.lookups.emplace_back(4, outcome);
    if (outcome == os::LookUpOutcome::kFound) {
      target.address = os::NumericAddress{4, address, {}};
      return target;
    }
    if (ipVersion == 4) return target;
  }
  os::Ipv6Destination destination;
  os::LookUpOutcome outcome;
  {
    NetworkSession network(icmp);
    outcome = icmp.LookUpIpv6(host, destination);
  }
  target.lookups.emplace_back(6, outcome);
  if (outcome == os::LookUpOutcome::kFound) target.address = os::NumericAddress{6, {}, destination};
  return target;
}

std::vector<TargetProbe> EchoProbe::ProbeHosts(const std::vector<std::string>& hosts) {
  while (others_.size() + 1 < hosts.size()) {
    std::unique_ptr<os::IcmpEcho> another = icmp_.Another();
    if (!another) return Prober::ProbeHosts(hosts);
    others_.push_back(std::move(another));
  }
  std::vector<TargetProbe> probes(hosts.size());
  // A probe that runs out of memory is an unanswered one, in a thread of its own as here.
  const auto probe = [this, &hosts, &probes](os::IcmpEcho& icmp, std::size_t i) noexcept {
    try {
      probes[i].answered = lw::ProbeHost(icmp, hosts[i], ipVersion_, waitMilliseconds_);
      if (probes[i].answered) probes[i].roundTripMicroseconds = icmp.LastRoundTripMicroseconds();
    } catch (...) {
      probes[i] = {};
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(hosts.size());
  for (std::size_t i = 1; i < hosts.size(); ++i) {
    try {
      threads.emplace_back(probe, std::ref(*others_[i - 1]), i);
    } catch (const std::system_error&) {
      probe(*others_[i - 1], i);  // no thread to be had: this one waits its turn
    }
  }
  if (!hosts.empty()) probe(icmp_, 0);
  for (std::thread& thread : threads) thread.join();  // nothing between the starts and here throws
  return probes;
}

}  // namespace lw
