// A host text, any bytes: read as a number before any resolver exactly where getaddrinfo, as
// ping asks it, reads it as one (AI_NUMERICHOST: no resolver is asked), and as the same address.
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "os/linux/ipv4_number.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 64) return 0;  // a host line is short; the readers' rules are all within this
  // As the settings reader gives a value: never with a NUL in it.
  std::string host(reinterpret_cast<const char*>(data), size);
  host.resize(std::strlen(host.c_str()));
  lw::os::Ipv4Address ours{};
  const bool read = lw::os::linux_os::ReadIpv4Number(host, ours);

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  const bool theirs = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found != nullptr;
  bool same = false;
  if (theirs) {
    const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    same = std::memcmp(&address->sin_addr, ours.data(), ours.size()) == 0;
    freeaddrinfo(found);
  }
  if (read != theirs || (read && !same)) __builtin_trap();
  return 0;
}
