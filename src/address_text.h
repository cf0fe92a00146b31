// Numeric addresses written out for people: dotted IPv4, and IPv6 in its shortest form.
#pragma once

#include <string>

#include "os/icmp_echo.h"

namespace lw {

// "192.0.2.1"; "2001:db8::1" with the longest run of zero groups (the first of equal runs, two
// groups at least) written "::" and the digits in lower case; a zone as "%" and its number.
std::string AddressText(const os::NumericAddress& address);

}  // namespace lw
