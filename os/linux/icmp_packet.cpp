// Linux only: building ICMP echo requests and recognising their replies.
#include "icmp_packet.h"

#include <algorithm>

namespace lw::os::linux_os {

namespace {

// Builds the echo requests of both families as fixed 24-byte messages and decides whether a
// received packet answers one. The families share the echo header layout, so EchoMessage and
// AnswersRequest serve both, with the type passed in; only the IPv4 paths compute or verify a
// checksum. A reply is judged by its sender first, then its headers, then its payload, each length
// being checked before the bytes it covers are read.
constexpr std::size_t kMinIpHeaderSize = 20;
constexpr std::uint8_t kProtocolIcmp = 1;

// High byte first whatever the host's order: 0x12, 0x34 gives 0x1234. The caller ensures that two
// bytes are there.
std::uint16_t Read16(const std::uint8_t* at) {
  return static_cast<std::uint16_t>((at[0] << 8) | at[1]);
}

}  // namespace

// The inverted one's complement sum of big-endian 16-bit words. Over data that already holds its
// correct checksum the result is 0, which IsExpectedEchoReply relies on.
std::uint16_t InternetChecksum(const std::uint8_t* data, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += Read16(data + i);
  // An odd last byte is the high half of a word padded with zero: 0xAB adds 0xAB00.
  if (size % 2 != 0) sum += static_cast<std::uint32_t>(data[size - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  // Folding can itself carry, hence the loop: 0x1FFFF becomes 0x10000, then 1, and the result is
  // 0xFFFE.
  return static_cast<std::uint16_t>(~sum);
}

namespace {

// An echo message of either protocol, its checksum left zero.
EchoRequest EchoMessage(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence,
                        const EchoPayload& payload) {
  EchoRequest message{type,
                      0,
                      0,
                      0,
                      static_cast<std::uint8_t>(identifier >> 8),
                      static_cast<std::uint8_t>(identifier),
                      static_cast<std::uint8_t>(sequence >> 8),
                      static_cast<std::uint8_t>(sequence)};
  std::copy(payload.begin(), payload.end(), message.begin() + kIcmpHeaderSize);
  return message;
}

// Whether an echo message brings back exactly the payload, where one is expected.
bool CarriesPayload(const std::uint8_t* message, std::size_t size,
                    const std::optional<EchoPayload>& payload) {
  if (!payload) return true;
  // The exact size also keeps the comparison within the message; a reply with extra bytes is
  // refused.
  return size == kIcmpHeaderSize + kEchoPayloadSize &&
         std::equal(payload->begin(), payload->end(), message + kIcmpHeaderSize);
}

// Whether an echo message of either family is a reply of that type to the request expected.
// Only an echo reply answers; an error report (unreachable, time exceeded, too big) does not.
template <typename Address>
bool AnswersRequest(const std::uint8_t* message, std::size_t size, std::uint8_t replyType,
                    const ExpectedEcho<Address>& expected) {
  // This size test covers the reads up to byte 7 below.
  if (size < kIcmpHeaderSize || message[0] != replyType || message[1] != 0) return false;
  if (expected.matchIdentifier && Read16(message + 4) != expected.identifier) return false;
  return Read16(message + 6) == expected.sequence;
}

}  // namespace

EchoRequest BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence,
                             const EchoPayload& payload) {
  EchoRequest request = EchoMessage(kIcmpEchoRequest, identifier, sequence, payload);
  // The sum covers the checksum's own two bytes, so they must still be zero here.
  const std::uint16_t checksum = InternetChecksum(request.data(), request.size());
  request[2] = static_cast<std::uint8_t>(checksum >> 8);
  request[3] = static_cast<std::uint8_t>(checksum);
  return request;
}

bool IsExpectedEchoReply(const std::uint8_t* packet, std::size_t size, bool withIpHeader,
                         const Ipv4Address& sender, const ExpectedReply& expected) {
  if (sender != expected.from) return false;
  if (withIpHeader) {
    if (size < kMinIpHeaderSize || (packet[0] >> 4) != 4) return false;
    // The low four bits count 32-bit words: 0x45 gives 5 * 4 = 20 bytes, and options make it
    // longer.
    const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
    // Without the upper bound, size -= headerSize could wrap around.
    if (headerSize < kMinIpHeaderSize || headerSize > size) return false;
    if (packet[9] != kProtocolIcmp) return false;
    packet += headerSize;
    size -= headerSize;
  }
  if (!AnswersRequest(packet, size, kIcmpEchoReply, expected)) return false;
  if (withIpHeader && InternetChecksum(packet, size) != 0) return false;
  return CarriesPayload(packet, size, expected.payload);
}

EchoRequest BuildEcho6Request(std::uint16_t identifier, std::uint16_t sequence,
                              const EchoPayload& payload) {
  return EchoMessage(kIcmp6EchoRequest, identifier, sequence, payload);
}

bool IsExpectedEcho6Reply(const std::uint8_t* packet, std::size_t size, const Ipv6Address& sender,
                          const ExpectedReply6& expected) {
  if (sender != expected.from) return false;
  if (!AnswersRequest(packet, size, kIcmp6EchoReply, expected)) return false;
  return CarriesPayload(packet, size, expected.payload);
}

}  // namespace lw::os::linux_os
