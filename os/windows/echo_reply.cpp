// Windows only: the reply layouts of icmpapi.h, read field by field.
#include "echo_reply.h"

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <cstring>

namespace lw::os::windows {

namespace {

// The size is tested before memcmp, so data of another length is refused before its bytes are
// read.
bool SameData(const unsigned char* data, std::size_t size, const EchoData& sent) {
  return data != nullptr && size == sent.size() && std::memcmp(data, sent.data(), size) == 0;
}

}  // namespace

bool AnswersIpv4Request(const void* replyBuffer, const Ipv4Address& destination,
                        const EchoData& sent) {
  ICMP_ECHO_REPLY reply;
  // Copying lets replyBuffer have any alignment, but it must hold at least sizeof reply bytes, as
  // no size is passed to check.
  std::memcpy(&reply, replyBuffer, sizeof reply);
  return reply.Status == IP_SUCCESS &&
         std::memcmp(&reply.Address, destination.data(), destination.size()) == 0 &&
         SameData(static_cast<const unsigned char*>(reply.Data), reply.DataSize, sent);
}

bool AnswersIpv6Request(const void* replyBuffer, std::size_t replySize,
                        const Ipv6Address& destination, const EchoData& sent) {
  // With 16 bytes of data a reply needs at least 36 + 16 = 52 bytes; a shorter one is refused
  // before any field is read, and bytes after those 52 are ignored.
  if (replySize < kIcmp6ReplyHeadSize + sent.size()) return false;
  const auto* reply = static_cast<const unsigned char*>(replyBuffer);
  ULONG status;
  std::memcpy(&status, reply + kIcmp6StatusOffset, sizeof status);
  return status == IP_SUCCESS &&
         std::memcmp(reply + kIcmp6AddressOffset, destination.data(), destination.size()) == 0 &&
         SameData(reply + kIcmp6ReplyHeadSize, sent.size(), sent);
}

}  // namespace lw::os::windows
