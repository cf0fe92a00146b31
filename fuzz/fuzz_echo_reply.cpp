// Packets as a socket may deliver them, matched against the expected echo reply: the first
// byte's lowest bit tells an IPv4 raw socket's packet (with its IP header), the next bit an
// ICMPv6 one.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/linux/icmp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool withIpHeader = (data[0] & 1) != 0;
  const bool version6 = (data[0] & 2) != 0;
  // An exact-size copy, so that any read past the packet is caught.
  const std::vector<std::uint8_t> packet(data + 1, data + size);
  lw::os::linux_os::ExpectedReply expected;
  expected.from = {127, 0, 0, 1};
  expected.identifier = 0x1234;
  expected.sequence = 7;
  expected.matchIdentifier = withIpHeader;
  expected.payload =
      lw::os::linux_os::EchoPayload{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  if (version6) {
    lw::os::linux_os::ExpectedReply6 expected6;
    expected6.from = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    expected6.identifier = expected.identifier;
    expected6.sequence = expected.sequence;
    expected6.matchIdentifier = withIpHeader;
    expected6.payload = expected.payload;
    (void)lw::os::linux_os::IsExpectedEcho6Reply(packet.data(), packet.size(), expected6.from,
                                                 expected6);
    return 0;
  }
  (void)lw::os::linux_os::IsExpectedEchoReply(packet.data(), packet.size(), withIpHeader,
                                              expected.from, expected);
  return 0;
}
