/*
 * Checks the bytes of echo requests and the rules that decide whether a received packet is the
 * answer to one, for IPv4 and IPv6. Packets are built by hand: Icmp lays out a message with its
 * checksum, and WithIpHeader puts an IPv4 header before it, as a raw socket delivers it. The
 * tables mainly take a reply that is accepted and change one thing in it, so a rejection points at
 * one rule. The text in each row names the case when it fails.
 */
#include "os/linux/icmp_packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace lw::os::linux_os {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Ipv4Address kHost{127, 0, 0, 9};

// Sixteen different bytes, so a shifted, shortened or altered payload does not compare equal.
const EchoPayload kPayload{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// An ICMP message with a valid checksum, unless one is given.
Bytes Icmp(std::uint8_t type, std::uint16_t id, std::uint16_t seq, std::uint8_t code = 0,
           const Bytes& data = {}, std::optional<std::uint16_t> checksum = std::nullopt) {
  // The zero fill matters: the checksum bytes must be 0 while the sum is worked out.
  Bytes message(kIcmpHeaderSize + data.size(), 0);
  message[0] = type;
  message[1] = code;
  // Numbers go high byte first, as in network order: identifier 0x0102 becomes the bytes 1 and 2.
  message[4] = static_cast<std::uint8_t>(id >> 8);
  message[5] = static_cast<std::uint8_t>(id);
  message[6] = static_cast<std::uint8_t>(seq >> 8);
  message[7] = static_cast<std::uint8_t>(seq);
  std::copy(data.begin(), data.end(), message.begin() + kIcmpHeaderSize);
  // A given checksum is written as it is, which is how a row gets a damaged message.
  const std::uint16_t sum = checksum.value_or(InternetChecksum(message.data(), message.size()));
  message[2] = static_cast<std::uint8_t>(sum >> 8);
  message[3] = static_cast<std::uint8_t>(sum);
  return message;
}

Bytes Data(const EchoPayload& payload) {
  return Bytes(payload.begin(), payload.end());
}

Bytes WithIpHeader(const Bytes& icmp, std::uint8_t versionAndLength = 0x45,
                   std::uint8_t protocol = 1) {
  // The low four bits give the header length in units of four bytes: 0x45 means 20 and 0x46 means
  // 24, with four bytes of options. A smaller claim, such as 0x44 for 16, still gets 20 real
  // bytes, so only the claim is wrong.
  const std::size_t header = std::max<std::size_t>(20, (versionAndLength & 0x0F) * 4u);
  Bytes packet(header + icmp.size(), 0);
  // The other header fields stay zero, the source address among them; the tests pass the sender
  // separately.
  packet[0] = versionAndLength;
  packet[9] = protocol;
  std::copy(icmp.begin(), icmp.end(), packet.begin() + static_cast<std::ptrdiff_t>(header));
  return packet;
}

TEST(BuildEchoRequestTest, IsAnEchoRequestWithAValidChecksum) {
  const EchoRequest request = BuildEchoRequest(0x1234, 0xABCD, kPayload);
  EXPECT_EQ(request[0], 8);
  EXPECT_EQ(request[1], 0);
  EXPECT_EQ(request[4], 0x12);
  EXPECT_EQ(request[7], 0xCD);
  EXPECT_EQ(Bytes(request.begin() + 8, request.end()), Data(kPayload));
  // Summing a message together with its correct checksum gives 0, which is how a receiver verifies
  // it.
  EXPECT_EQ(InternetChecksum(request.data(), request.size()), 0);
  // A last odd byte counts as the high half of a word: 0x0102 + 0x0300 = 0x0402, and the checksum
  // is the complement of that.
  const std::uint8_t odd[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(InternetChecksum(odd, sizeof odd), static_cast<std::uint16_t>(~0x0402));
}

// One received packet and the verdict expected for it. With withIpHeader the packet is as a raw
// socket gives it; without, it starts at the ICMP header, as from a datagram socket.
struct Case {
  const char* what;
  Bytes packet;
  bool withIpHeader;
  Ipv4Address sender;
  bool expected;
};

class EchoReplyTest : public ::testing::TestWithParam<Case> {};

TEST_P(EchoReplyTest, AcceptsOnlyTheExpectedEchoReply) {
  // The flag also decides whether the identifier has to match. On a datagram socket the kernel
  // sets the identifier, so the rows with 0x9999 are judged by sequence and type. No payload is
  // expected here, so none is compared.
  const ExpectedReply expected{kHost, 0x0102, 7, GetParam().withIpHeader, std::nullopt};
  const Case& c = GetParam();
  EXPECT_EQ(
      IsExpectedEchoReply(c.packet.data(), c.packet.size(), c.withIpHeader, c.sender, expected),
      c.expected)
      << c.what;
}

// A raw socket also sees traffic meant for others, hence the rows for another process and for the
// program's own request on loopback. The malformed rows guard the bounds: 0x4F claims a header of
// 60 bytes in a packet of 20, and "ICMP cut short" has 4 of the 8 header bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, EchoReplyTest,
    ::testing::Values(
        Case{"raw reply", WithIpHeader(Icmp(0, 0x0102, 7)), true, kHost, true},
        Case{"raw reply with options", WithIpHeader(Icmp(0, 0x0102, 7), 0x46), true, kHost, true},
        Case{"own request on loopback", WithIpHeader(Icmp(8, 0x0102, 7)), true, kHost, false},
        Case{"another process", WithIpHeader(Icmp(0, 0x0103, 7)), true, kHost, false},
        Case{"an earlier probe", WithIpHeader(Icmp(0, 0x0102, 6)), true, kHost, false},
        Case{"another host", WithIpHeader(Icmp(0, 0x0102, 7)), true, Ipv4Address{127, 0, 0, 1},
             false},
        Case{"unreachable", WithIpHeader(Icmp(3, 0x0102, 7, 1)), true, kHost, false},
        Case{"time exceeded", WithIpHeader(Icmp(11, 0x0102, 7)), true, kHost, false},
        Case{"reply with a code", WithIpHeader(Icmp(0, 0x0102, 7, 1)), true, kHost, false},
        Case{"not IPv4", WithIpHeader(Icmp(0, 0x0102, 7), 0x65), true, kHost, false},
        Case{"header too short", WithIpHeader(Icmp(0, 0x0102, 7), 0x44), true, kHost, false},
        Case{"not ICMP", WithIpHeader(Icmp(0, 0x0102, 7), 0x45, 17), true, kHost, false},
        Case{"cut short", Bytes{0x45, 0, 0}, true, kHost, false},
        Case{"header past the end", Bytes(20, 0x4F), true, kHost, false},
        Case{"ICMP cut short", WithIpHeader(Bytes{0, 0, 0, 0}), true, kHost, false},
        Case{"datagram reply", Icmp(0, 0x9999, 7), false, kHost, true},
        Case{"datagram earlier probe", Icmp(0, 0x9999, 8), false, kHost, false},
        Case{"datagram error", Icmp(3, 0x9999, 7), false, kHost, false},
        Case{"datagram empty", Bytes{}, false, kHost, false}));

// With the payload the request carried, as the probe always sends it.
class PayloadReplyTest : public ::testing::TestWithParam<Case> {};

TEST_P(PayloadReplyTest, AcceptsOnlyARawReplyWithAValidChecksumAndThePayloadBack) {
  // The sequence uses both of its bytes, so comparing only one of them would not be enough to
  // match it.
  ExpectedReply expected{kHost, 0x0102, 0x8A31, GetParam().withIpHeader, std::nullopt};
  expected.payload = kPayload;
  const Case& c = GetParam();
  EXPECT_EQ(
      IsExpectedEchoReply(c.packet.data(), c.packet.size(), c.withIpHeader, c.sender, expected),
      c.expected)
      << c.what;
}

// Flips the lowest bit of the last byte, 16 to 17, in a copy. A comparison that stops early would
// miss it.
EchoPayload Changed(EchoPayload payload) {
  payload[15] ^= 1;
  return payload;
}

// Icmp works out the checksum after the payload is changed or cut, so those rows fail on the
// payload alone. In "bad checksum" the payload is right, but 0x1234 stands where 0x3484 would be
// correct.
INSTANTIATE_TEST_SUITE_P(
    Table, PayloadReplyTest,
    ::testing::Values(
        Case{"raw reply", WithIpHeader(Icmp(0, 0x0102, 0x8A31, 0, Data(kPayload))), true, kHost,
             true},
        Case{"datagram reply", Icmp(0, 0x7777, 0x8A31, 0, Data(kPayload)), false, kHost, true},
        Case{"wrong payload", WithIpHeader(Icmp(0, 0x0102, 0x8A31, 0, Data(Changed(kPayload)))),
             true, kHost, false},
        Case{"datagram wrong payload", Icmp(0, 0x7777, 0x8A31, 0, Data(Changed(kPayload))), false,
             kHost, false},
        Case{"no payload", WithIpHeader(Icmp(0, 0x0102, 0x8A31)), true, kHost, false},
        Case{"payload cut short",
             WithIpHeader(Icmp(0, 0x0102, 0x8A31, 0, Bytes(kPayload.begin(), kPayload.end() - 1))),
             true, kHost, false},
        Case{"bad checksum",
             WithIpHeader(Icmp(0, 0x0102, 0x8A31, 0, Data(kPayload), std::uint16_t{0x1234})), true,
             kHost, false},
        Case{"a guess at the first sequence", WithIpHeader(Icmp(0, 0x0102, 1, 0, Data(kPayload))),
             true, kHost, false}));

// 2001:db8::1, from the range reserved for documentation.
const Ipv6Address kHost6{0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};

TEST(BuildEcho6RequestTest, IsAnIcmpv6EchoRequestLeavingTheChecksumToTheKernel) {
  const EchoRequest request = BuildEcho6Request(0x1234, 0xABCD, kPayload);
  // Type 128 is the ICMPv6 echo request. Bytes 2 and 3 stay zero because the ICMPv6 checksum also
  // covers the source and destination addresses, and the kernel fills it in when sending.
  EXPECT_EQ(Bytes(request.begin(), request.begin() + kIcmpHeaderSize),
            (Bytes{128, 0, 0, 0, 0x12, 0x34, 0xAB, 0xCD}));
  EXPECT_TRUE(std::equal(kPayload.begin(), kPayload.end(), request.begin() + kIcmpHeaderSize));
}

// There is no flag for an IP header, since an IPv6 socket delivers the message without one. What
// differs between the socket kinds is only whether the identifier has to match.
struct Case6 {
  const char* what;
  Bytes packet;
  bool matchIdentifier;  // true on a raw socket
  Ipv6Address sender;
  bool expected;
};

class Echo6ReplyTest : public ::testing::TestWithParam<Case6> {};

TEST_P(Echo6ReplyTest, AcceptsOnlyTheExpectedEchoReply) {
  const Case6& c = GetParam();
  // The payload is expected in each of these cases, on both kinds of socket.
  const ExpectedReply6 expected{kHost6, 0x0102, 7, c.matchIdentifier, kPayload};
  EXPECT_EQ(IsExpectedEcho6Reply(c.packet.data(), c.packet.size(), c.sender, expected), c.expected)
      << c.what;
}

// Differs from kHost6 in the last byte only, so the whole address has to be compared to tell them
// apart.
Ipv6Address Other6() {
  Ipv6Address other = kHost6;
  other[15] = 2;
  return other;
}

// Icmp leaves the addresses out of its checksum, so these packets do not carry a true ICMPv6 one;
// the accepted rows show that the check does not depend on it. Type 129 is the reply, while type
// 0, the reply in IPv4, is refused. The last rows hold 3 and 0 bytes, less than a header, and must
// be turned down by their length.
INSTANTIATE_TEST_SUITE_P(
    Table, Echo6ReplyTest,
    ::testing::Values(
        Case6{"raw reply", Icmp(129, 0x0102, 7, 0, Data(kPayload)), true, kHost6, true},
        Case6{"datagram reply, any identifier", Icmp(129, 0x9999, 7, 0, Data(kPayload)), false,
              kHost6, true},
        Case6{"another process", Icmp(129, 0x0103, 7, 0, Data(kPayload)), true, kHost6, false},
        Case6{"an earlier probe", Icmp(129, 0x0102, 6, 0, Data(kPayload)), true, kHost6, false},
        Case6{"another host", Icmp(129, 0x0102, 7, 0, Data(kPayload)), true, Other6(), false},
        Case6{"own request on loopback", Icmp(128, 0x0102, 7, 0, Data(kPayload)), true, kHost6,
              false},
        Case6{"the IPv4 reply type", Icmp(0, 0x0102, 7, 0, Data(kPayload)), true, kHost6, false},
        Case6{"unreachable", Icmp(1, 0x0102, 7, 3, Data(kPayload)), true, kHost6, false},
        Case6{"packet too big", Icmp(2, 0x0102, 7, 0, Data(kPayload)), true, kHost6, false},
        Case6{"reply with a code", Icmp(129, 0x0102, 7, 1, Data(kPayload)), true, kHost6, false},
        Case6{"wrong payload", Icmp(129, 0x0102, 7, 0, Data(Changed(kPayload))), true, kHost6,
              false},
        Case6{"payload cut short", Icmp(129, 0x0102, 7, 0, Bytes{1, 2, 3}), true, kHost6, false},
        Case6{"cut short", Bytes{129, 0, 0}, true, kHost6, false},
        Case6{"empty", Bytes{}, false, kHost6, false}));

}  // namespace
}  // namespace lw::os::linux_os
