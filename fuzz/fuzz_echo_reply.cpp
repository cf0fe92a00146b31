// Raw packets as a socket may deliver them, matched against the expected echo reply.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "os/linux/icmp_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool withIpHeader = (data[0] & 1) != 0;
  // An exact-size copy, so that any read past the packet is caught.
  const std::vector<std::uint8_t> packet(data + 1, data + size);
  lw::os::linux_os::ExpectedReply expected;
  expected.from = {127, 0, 0, 1};
  expected.identifier = 0x1234;
  expected.sequence = 7;
  expected.matchIdentifier = withIpHeader;
  expected.payload =
      lw::os::linux_os::EchoPayload{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  (void)lw::os::linux_os::IsExpectedEchoReply(packet.data(), packet.size(), withIpHeader,
                                              expected.from, expected);
  return 0;
}
