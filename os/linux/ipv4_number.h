// Linux only: a host written as a number, read as the resolver reads it, before any resolver.
#pragma once

#include <string>

#include "os/icmp_echo.h"

namespace lw::os::linux_os {

// The address the resolver itself makes of a number written as inet_aton reads it ("127.1",
// "2130706433", "0177.0.0.1", "0x7f.0.0.1" among them): inet_aton's, asked of no one. As
// getaddrinfo reads numbers, a text with a blank in it (inet_aton stops there) or a trailing dot
// is none; anything else that inet_aton refuses is none either. Those go to the resolver.
bool ReadIpv4Number(const std::string& host, Ipv4Address& address);

}  // namespace lw::os::linux_os
