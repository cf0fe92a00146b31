// Linux only: inet_aton behind the checks that make it read as getaddrinfo reads numbers.
#include "ipv4_number.h"

#include <arpa/inet.h>

#include <cstring>

namespace lw::os::linux_os {

bool ReadIpv4Number(const std::string& host, Ipv4Address& address) {
  if (host.empty() || host.front() < '0' || host.front() > '9' || host.back() == '.') return false;
  for (const char c : host) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') return false;
  }
  in_addr number{};
  if (inet_aton(host.c_str(), &number) == 0) return false;
  std::memcpy(address.data(), &number.s_addr, address.size());
  return true;
}

}  // namespace lw::os::linux_os
