// Whether this process may open an ICMP socket of a type, for tests that need one.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lw::test {

inline bool CanOpenIcmpSocket(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace lw::test
