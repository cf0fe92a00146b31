/*
 * Checks the text AddressText gives for IPv4 and IPv6 addresses, comparing a table of addresses
 * with the exact strings expected, zero runs and zone included.
 */
#include "src/address_text.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

// Builds an IPv6 address from 16-bit groups, high byte first: 0x2001 is stored as 0x20, 0x01.
// Eight groups fill the 16 bytes, so a caller must not pass more.
os::NumericAddress Six(std::initializer_list<unsigned> groups, std::uint32_t zone = 0) {
  os::NumericAddress address;
  address.version = 6;
  int i = 0;
  for (const unsigned group : groups) {
    address.ipv6.address[2 * i] = static_cast<std::uint8_t>(group >> 8);
    address.ipv6.address[2 * i + 1] = static_cast<std::uint8_t>(group & 0xFF);
    ++i;
  }
  address.ipv6.zone = zone;
  return address;
}

TEST(AddressTextTest, WritesEachAddressInItsShortestForm) {
  os::NumericAddress four;
  four.ipv4 = {192, 0, 2, 10};
  const struct {
    os::NumericAddress address;
    const char* text;
  } cases[] = {
      {four, "192.0.2.10"},
      {os::NumericAddress{}, "0.0.0.0"},
      {Six({0, 0, 0, 0, 0, 0, 0, 0}), "::"},
      {Six({0, 0, 0, 0, 0, 0, 0, 1}), "::1"},
      {Six({0x2001, 0xdb8, 0, 0, 0, 0, 0, 1}), "2001:db8::1"},
      {Six({0x2001, 0xdb8, 0, 0, 0, 0, 0, 0}), "2001:db8::"},
      // the longest run of zeros, the first of two equal ones; a single zero stays
      {Six({0x2001, 0xdb8, 0, 0, 1, 0, 0, 0}), "2001:db8:0:0:1::"},
      {Six({0x2001, 0, 0, 1, 0, 0, 1, 1}), "2001::1:0:0:1:1"},
      {Six({0x2001, 0xdb8, 0, 1, 1, 1, 1, 1}), "2001:db8:0:1:1:1:1:1"},
      {Six({0xABCD, 0x00F0, 0, 0, 0, 0, 0, 0x1000}), "abcd:f0::1000"},
      {Six({0xfe80, 0, 0, 0, 0, 0, 0, 1}, 3), "fe80::1%3"},
  };
  for (const auto& c : cases) EXPECT_EQ(AddressText(c.address), c.text);
}

}  // namespace
}  // namespace lw
