// Reading an address written in numbers, "192.0.2.1", "2001:db8::1", "fe80::1%eth0" or
// "fe80::1%2": the same on every system, given the system's own conversions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "os/icmp_echo.h"

namespace lw::os {

// A zone that names no interface of this host: the address is well formed, its requests fail.
inline constexpr std::uint32_t kUnknownZone = 0xFFFFFFFFu;

// The interface index a zone of decimal digits gives, or nothing for a zone that is a name.
inline std::optional<std::uint32_t> ZoneNumber(const std::string& zone) {
  if (zone.empty() || zone.size() > 10) return std::nullopt;
  std::uint64_t number = 0;
  for (const char c : zone) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (number == 0 || number >= kUnknownZone) return std::nullopt;
  return static_cast<std::uint32_t>(number);
}

// toIpv4(text, bytes) and toIpv6(text, bytes) convert an address without its zone, as
// inet_pton does, and say whether it was one; indexOf(name) is an interface's index, 0 for
// none. A zone by number or by name; one that names no interface here leaves the address
// well formed but unusable.
template <typename ToIpv4, typename ToIpv6, typename IndexOf>
std::optional<NumericAddress> ReadNumericAddress(const std::string& text, ToIpv4 toIpv4,
                                                 ToIpv6 toIpv6, IndexOf indexOf) {
  NumericAddress parsed;
  if (toIpv4(text.c_str(), parsed.ipv4.data())) return parsed;
  parsed.version = 6;
  const std::size_t percent = text.find('%');
  if (!toIpv6(text.substr(0, percent).c_str(), parsed.ipv6.address.data())) return std::nullopt;
  if (percent == std::string::npos) return parsed;
  const std::string zone = text.substr(percent + 1);
  if (zone.empty()) return std::nullopt;
  if (const std::optional<std::uint32_t> number = ZoneNumber(zone)) {
    parsed.ipv6.zone = *number;
  } else {
    const std::uint32_t index = indexOf(zone.c_str());
    parsed.ipv6.zone = index != 0 ? index : kUnknownZone;
  }
  return parsed;
}

}  // namespace lw::os
