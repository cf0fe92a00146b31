// The zone of an IPv6 address written "fe80::1%eth0" or "fe80::1%2": the same on every system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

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

}  // namespace lw::os
