// Linux only: gethostbyname_r and gethostbyname2_r for the lookups, and an ICMP or ICMPv6
// datagram socket (raw as the fallback) for the echo, bound where a source is chosen.
#include "linux_icmp_echo.h"

// clang-format off
#include <net/if.h>  // before the kernel's headers, which then leave its names to it
// clang-format on
#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/icmp.h>
#include <netdb.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "icmp_packet.h"
#include "os/numeric_address_text.h"
#include "random_bytes.h"
#include "raw_socket_capability.h"

namespace lw::os::linux_os {

namespace {

// A handle is the descriptor shifted left by two, its lowest bit telling a raw socket, the
// next one a socket whose chosen source could not be had: its requests are not sent.
IcmpHandle MakeHandle(int fd, bool raw, bool unusable) {
  return (static_cast<IcmpHandle>(fd) << 2) | (unusable ? 2 : 0) | (raw ? 1 : 0);
}
int FdOf(IcmpHandle handle) {
  return static_cast<int>(handle >> 2);
}
bool IsRaw(IcmpHandle handle) {
  return (handle & 1) != 0;
}
bool IsUnusable(IcmpHandle handle) {
  return (handle & 2) != 0;
}

std::int64_t MonotonicMicroseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The microseconds since sent, as a round trip's length.
std::uint32_t MicrosecondsSince(std::int64_t sent) {
  const std::int64_t elapsed = MonotonicMicroseconds() - sent;
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(elapsed, 0, UINT32_MAX));
}

std::int64_t MonotonicMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

Ipv4Address AddressOf(const sockaddr_in& address) {
  Ipv4Address bytes{};
  std::memcpy(bytes.data(), &address.sin_addr.s_addr, bytes.size());
  return bytes;
}

// More than a raw socket's default receive queue holds.
constexpr int kMaxQueuedBeforeFilter = 1024;

// Throws away what a raw socket received before its filters stood: under a flood it could fill
// the queue, and the reply would find no room. Bounded: what passes the filters now cannot keep
// the probe from sending.
void DiscardQueued(int fd) {
  std::uint8_t unwanted[64];
  for (int i = 0;
       i < kMaxQueuedBeforeFilter && recv(fd, unwanted, sizeof unwanted, MSG_DONTWAIT) >= 0; ++i) {
  }
}

// The identifier of this process's requests on a raw socket.
std::uint16_t RawIdentifier() {
  return static_cast<std::uint16_t>(getpid());
}

// Lets the kernel drop all but echo replies (of type echoReply) bearing our identifier, so that
// the wait is not woken by every ICMP packet the host gets and a flood of others' packets
// cannot overflow the queue. An IPv4 packet begins with its IP header, whose length the first
// byte gives; an ICMPv6 one with the ICMPv6 header. The reply's own check stays the final one;
// without the filter the probe still works, only with more wake-ups.
void AttachIdentifierFilter(int fd, bool behindIpHeader, std::uint8_t echoReply) {
  sock_filter code[] = {
      behindIpHeader ? sock_filter BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0)  // X: the header's length
                     : sock_filter BPF_STMT(BPF_LDX | BPF_W | BPF_IMM, 0),  // X: no header
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                                // the type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, echoReply, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // the identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RawIdentifier(), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // pass the whole packet
      BPF_STMT(BPF_RET | BPF_K, 0),            // drop it
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
  DiscardQueued(fd);
}

// A raw socket receives every ICMP packet the host gets: only echo replies pass its type filter
// and the identifier filter.
void PassOnlyEchoReplies(int fd) {
  icmp_filter types{};
  types.data = ~(1u << ICMP_ECHOREPLY);  // a set bit drops that type
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types);
  AttachIdentifierFilter(fd, true, ICMP_ECHOREPLY);
}

// The same on a raw ICMPv6 socket.
void PassOnlyEcho6Replies(int fd) {
  icmp6_filter types{};
  ICMP6_FILTER_SETBLOCKALL(&types);
  ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &types);
  setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &types, sizeof types);
  AttachIdentifierFilter(fd, false, ICMP6_ECHO_REPLY);
}

// Waits until the deadline for a packet that the match accepts, copying it to replyBuffer.
template <typename Address, typename Match>
std::uint32_t AwaitReply(int fd, std::uint32_t waitMilliseconds, void* replyBuffer,
                         std::size_t replySize, const Match& matches) {
  const std::int64_t deadline = MonotonicMilliseconds() + waitMilliseconds;
  std::uint8_t packet[1024];
  for (;;) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return 0;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) return 0;
    if (polled <= 0) continue;  // interrupted or timed out: the deadline above decides

    Address from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return 0;  // an error report for this socket: no answer
    }
    if (matches(packet, static_cast<std::size_t>(got), from)) {
      std::memcpy(replyBuffer, packet, std::min(replySize, static_cast<std::size_t>(got)));
      return 1;
    }
  }
}

void WriteHint(int error) {
  const std::string hint =
      std::string("lapsewarden: cannot open an ICMP socket (") + std::strerror(error) +
      "); grant it with 'setcap cap_net_raw+ep' on the executable, or allow its group in "
      "the sysctl net.ipv4.ping_group_range\n";
  [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, hint.data(), hint.size());
}

}  // namespace

// A random first sequence number: replies cannot be forged by counting from 1.
LinuxIcmpEcho::LinuxIcmpEcho(IcmpSockets sockets)
    : sockets_(sockets), sequence_(RandomBytes<std::uint16_t>()) {}

namespace {

// The first address of the host entry for a family, in the order the resolver gives them (a
// hosts file's order, say): getaddrinfo would sort them by rules that depend on unrelated
// configuration.
LookUpOutcome FirstAddress(const std::string& host, int family, void* address, std::size_t size) {
  hostent entry{};
  hostent* found = nullptr;
  int error = 0;
  std::vector<char> buffer(1024);
  while (gethostbyname2_r(host.c_str(), family, &entry, buffer.data(), buffer.size(), &found,
                          &error) == ERANGE &&
         buffer.size() < 1024 * 1024) {
    buffer.resize(buffer.size() * 2);
  }
  if (found != nullptr && found->h_addrtype == family &&
      found->h_length == static_cast<int>(size) && found->h_addr_list != nullptr &&
      found->h_addr_list[0] != nullptr) {
    std::memcpy(address, found->h_addr_list[0], size);
    return LookUpOutcome::kFound;
  }
  // The resolver's own answers: the name has no address of this family. A hosts file says
  // HOST_NOT_FOUND for a name it holds with addresses of the other family only.
  if (found != nullptr || error == HOST_NOT_FOUND || error == NO_DATA) {
    return LookUpOutcome::kNoAddress;
  }
  return LookUpOutcome::kFailed;  // TRY_AGAIN, NO_RECOVERY: no answer to be had
}

}  // namespace

LookUpOutcome LinuxIcmpEcho::LookUpIpv4(const std::string& host, Ipv4Address& address) {
  // What gethostbyname_r does: gethostbyname2_r for AF_INET.
  return FirstAddress(host, AF_INET, address.data(), address.size());
}

LookUpOutcome LinuxIcmpEcho::LookUpIpv6(const std::string& host, Ipv6Destination& address) {
  address.zone = 0;
  return FirstAddress(host, AF_INET6, address.address.data(), address.address.size());
}

std::optional<NumericAddress> LinuxIcmpEcho::ParseNumericAddress(const std::string& text) {
  return ReadNumericAddress(
      text,
      [](const char* address, void* bytes) { return inet_pton(AF_INET, address, bytes) == 1; },
      [](const char* address, void* bytes) { return inet_pton(AF_INET6, address, bytes) == 1; },
      [](const char* name) { return static_cast<std::uint32_t>(if_nametoindex(name)); });
}

IcmpHandle LinuxIcmpEcho::OpenIcmp() {
  return Open(AF_INET);
}

IcmpHandle LinuxIcmpEcho::OpenIcmp6() {
  return Open(AF_INET6);
}

IcmpHandle LinuxIcmpEcho::Open(int family) {
  const int protocol = family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : IPPROTO_ICMPV6;
  int error = 0;
  int fd = -1;
  bool raw = false;
  if (sockets_ != IcmpSockets::kRawOnly) {
    fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) error = errno;
  }
  if (fd < 0 && sockets_ != IcmpSockets::kDatagramOnly) {
    {
      const RaisedRawSocketCapability raised;  // for this one call only
      fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    }
    if (fd >= 0) {
      raw = true;
      if (family == AF_INET) {
        PassOnlyEchoReplies(fd);
      } else {
        PassOnlyEcho6Replies(fd);
      }
    } else {
      error = errno;
    }
  }
  if (fd >= 0) return MakeHandle(fd, raw, !BindToSource(fd, family));
  // Said once a run: without it, "Could not ping" for ever would hide a set-up fault.
  if (!hintGiven_) WriteHint(error);
  hintGiven_ = true;
  return kInvalidIcmpHandle;
}

bool LinuxIcmpEcho::BindToSource(int fd, int family) const {
  if (!source_.interfaceName.empty()) {
    int bound;
    {
      const RaisedRawSocketCapability raised;  // SO_BINDTODEVICE needs it; for this call only
      bound = setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, source_.interfaceName.c_str(),
                         static_cast<socklen_t>(source_.interfaceName.size()));
    }
    if (bound != 0) return false;  // no such interface, or no right to choose one
  }
  if (!source_.address) return true;
  const NumericAddress& address = *source_.address;
  if (address.version != (family == AF_INET ? 4 : 6)) return false;  // the other family
  if (family == AF_INET) {
    sockaddr_in from{};
    from.sin_family = AF_INET;
    std::memcpy(&from.sin_addr.s_addr, address.ipv4.data(), address.ipv4.size());
    return bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
  }
  sockaddr_in6 from{};
  from.sin6_family = AF_INET6;
  std::memcpy(&from.sin6_addr, address.ipv6.address.data(), address.ipv6.address.size());
  from.sin6_scope_id = address.ipv6.zone;
  return bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) == 0;
}

void LinuxIcmpEcho::CloseIcmp(IcmpHandle handle) {
  close(FdOf(handle));
}

std::uint32_t LinuxIcmpEcho::SendEcho(IcmpHandle handle, const Ipv4Address& destination,
                                      void* replyBuffer, std::size_t replySize,
                                      std::uint32_t waitMilliseconds) {
  // The all-zero address would reach this host on Linux: it is refused, as no address at all.
  if (destination == Ipv4Address{} || IsUnusable(handle)) return 0;

  const int fd = FdOf(handle);
  const bool raw = IsRaw(handle);
  ExpectedReply expected;
  expected.from = destination;
  expected.sequence = ++sequence_;
  // On a datagram socket the kernel sets the identifier and delivers only replies bearing it.
  expected.identifier = raw ? RawIdentifier() : 0;
  expected.matchIdentifier = raw;
  expected.payload = RandomBytes<EchoPayload>();

  const EchoRequest request =
      BuildEchoRequest(expected.identifier, expected.sequence, *expected.payload);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  std::memcpy(&to.sin_addr.s_addr, destination.data(), destination.size());
  const std::int64_t sent = MonotonicMicroseconds();
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0) {
    return 0;
  }

  const std::uint32_t replies = AwaitReply<sockaddr_in>(
      fd, waitMilliseconds, replyBuffer, replySize,
      [&](const std::uint8_t* packet, std::size_t size, const sockaddr_in& from) {
        return IsExpectedEchoReply(packet, size, raw, AddressOf(from), expected);
      });
  if (replies != 0) roundTrip_ = MicrosecondsSince(sent);
  return replies;
}

std::uint32_t LinuxIcmpEcho::SendEcho6(IcmpHandle handle, const Ipv6Destination& destination,
                                       void* replyBuffer, std::size_t replySize,
                                       std::uint32_t waitMilliseconds) {
  // "::" would reach this host, as 0.0.0.0 does: refused, as no address at all.
  if (destination.address == Ipv6Address{} || IsUnusable(handle)) return 0;

  const int fd = FdOf(handle);
  const bool raw = IsRaw(handle);
  ExpectedReply6 expected;
  expected.from = destination.address;
  expected.sequence = ++sequence_;
  expected.identifier = raw ? RawIdentifier() : 0;
  expected.matchIdentifier = raw;
  expected.payload = RandomBytes<EchoPayload>();

  const EchoRequest request =
      BuildEcho6Request(expected.identifier, expected.sequence, *expected.payload);
  sockaddr_in6 to{};
  to.sin6_family = AF_INET6;
  std::memcpy(&to.sin6_addr, destination.address.data(), destination.address.size());
  to.sin6_scope_id = destination.zone;
  const std::int64_t sent = MonotonicMicroseconds();
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0) {
    return 0;
  }
  const std::uint32_t replies = AwaitReply<sockaddr_in6>(
      fd, waitMilliseconds, replyBuffer, replySize,
      [&](const std::uint8_t* packet, std::size_t size, const sockaddr_in6& from) {
        Ipv6Address sender{};
        std::memcpy(sender.data(), &from.sin6_addr, sender.size());
        return IsExpectedEcho6Reply(packet, size, sender, expected);
      });
  if (replies != 0) roundTrip_ = MicrosecondsSince(sent);
  return replies;
}

}  // namespace lw::os::linux_os
