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
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "icmp_packet.h"
#include "ipv4_number.h"
#include "os/shared/numeric_address_text.h"
#include "os/shared/socket_address.h"
#include "random_bytes.h"
#include "raw_socket_capability.h"

namespace lw::os::linux_os {

namespace {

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
constexpr int kMaxQueued = 1024;

// Whether a packet came from the address a request goes to.
bool FromDestination(const sockaddr* from, const sockaddr* to) {
  if (from->sa_family != to->sa_family) return false;
  if (to->sa_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in*>(from)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(to)->sin_addr.s_addr;
  }
  return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(from)->sin6_addr,
                     &reinterpret_cast<const sockaddr_in6*>(to)->sin6_addr, sizeof(in6_addr)) == 0;
}

// Throws away what a socket has received, and says how many of those packets came from the
// destination. Bounded: what keeps arriving cannot keep the probe from sending.
int DiscardQueued(int fd, const sockaddr* to) {
  std::uint8_t unwanted[64];
  int fromDestination = 0;
  for (int i = 0; i < kMaxQueued; ++i) {
    sockaddr_storage from{};
    socklen_t fromSize = sizeof from;
    if (recvfrom(fd, unwanted, sizeof unwanted, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                 &fromSize) < 0) {
      break;
    }
    if (FromDestination(reinterpret_cast<const sockaddr*>(&from), to)) ++fromDestination;
  }
  return fromDestination;
}

// Lets the kernel drop all but echo replies (of type echoReply) bearing the identifier, so that
// others' echo replies cannot overflow the queue. An IPv4 packet begins with its IP header,
// whose length the first byte gives; an ICMPv6 one with the ICMPv6 header. The reply's own
// check stays the final one; without the filter the probe still works, only with more wake-ups.
void AttachIdentifierFilter(int fd, bool behindIpHeader, std::uint8_t echoReply,
                            std::uint16_t identifier) {
  sock_filter code[] = {
      behindIpHeader ? sock_filter BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0)  // X: the header's length
                     : sock_filter BPF_STMT(BPF_LDX | BPF_W | BPF_IMM, 0),  // X: no header
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),                                // the type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, echoReply, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // the identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, identifier, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // pass the whole packet
      BPF_STMT(BPF_RET | BPF_K, 0),            // drop it
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
}

// A raw socket receives every ICMP packet the host gets: only echo replies pass its type filter.
void PassOnlyEchoReplies(int fd, int family) {
  if (family == AF_INET) {
    icmp_filter types{};
    types.data = ~(1u << ICMP_ECHOREPLY);  // a set bit drops that type
    setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types);
    return;
  }
  icmp6_filter types{};
  ICMP6_FILTER_SETBLOCKALL(&types);
  ICMP6_FILTER_SETPASS(ICMP6_ECHO_REPLY, &types);
  setsockopt(fd, IPPROTO_ICMPV6, ICMP6_FILTER, &types, sizeof types);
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
LinuxIcmpEcho::LinuxIcmpEcho(IcmpSockets sockets) : sockets_(sockets) {
  sequence_ = random_.Take<std::uint16_t>();
  open_.reserve(2);
}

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
  // A number needs no resolver, whose every call checks its configuration file for changes.
  if (ReadIpv4Number(host, address)) return LookUpOutcome::kFound;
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

std::unique_ptr<IcmpEcho> LinuxIcmpEcho::Another() const {
  auto another = std::make_unique<LinuxIcmpEcho>(sockets_);
  another->source_ = source_;
  another->hintGiven_ = true;
  return another;
}

IcmpHandle LinuxIcmpEcho::OpenIcmp() {
  return Open(AF_INET);
}

IcmpHandle LinuxIcmpEcho::OpenIcmp6() {
  return Open(AF_INET6);
}

int LinuxIcmpEcho::OpenSocket(int family, bool& raw, int& error) {
  const int protocol = family == AF_INET ? static_cast<int>(IPPROTO_ICMP) : IPPROTO_ICMPV6;
  raw = false;
  error = 0;
  bool datagramRefused = false;
  if (sockets_ == IcmpSockets::kDatagramOnly ||
      (sockets_ == IcmpSockets::kDatagramThenRaw &&
       MonotonicMilliseconds() >= datagramRefusedUntil_)) {
    ++counts_.datagramAsked;
    const int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, protocol);
    if (fd >= 0) return fd;
    error = errno;
    datagramRefused = error == EACCES;  // the group range admits none of this process's groups
  }
  if (sockets_ == IcmpSockets::kDatagramOnly) return -1;
  int fd;
  {
    const RaisedRawSocketCapability raised;  // for this one call only
    fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
  }
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // The range is seldom widened: the refused datagram socket is asked for again only after a
  // while, and the raw one serves meanwhile.
  if (datagramRefused) datagramRefusedUntil_ = MonotonicMilliseconds() + kDatagramRetryMilliseconds;
  raw = true;
  ++counts_.rawOpened;
  PassOnlyEchoReplies(fd, family);
  return fd;
}

IcmpHandle LinuxIcmpEcho::Open(int family) {
  EchoSocket opened;
  opened.family = family;
  int error = 0;
  opened.fd = OpenSocket(family, opened.raw, error);
  if (opened.fd < 0) {
    // Said once a run: without it, "Could not ping" for ever would hide a set-up fault.
    if (!hintGiven_) WriteHint(error);
    hintGiven_ = true;
    return kInvalidIcmpHandle;
  }
  // Each raw socket's requests carry an identifier of their own, drawn at random, never the
  // process id that any local user can read: forged replies cannot be aimed past the kernel
  // filter, and a middlebox that drops one identifier costs one probe, not the watch.
  if (opened.raw) {
    do {
      opened.identifier = random_.Take<std::uint16_t>();
    } while (opened.identifier == processIdentifier_);
  }
  opened.sourceUsable = BindToSource(opened.fd, family);
  open_.push_back(opened);
  return opened.fd;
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
  return WithSocketAddress(address, [fd](const sockaddr* from, std::size_t size) {
    return bind(fd, from, static_cast<socklen_t>(size)) == 0;
  });
}

LinuxIcmpEcho::EchoSocket* LinuxIcmpEcho::Find(IcmpHandle handle) {
  const auto found = std::find_if(open_.begin(), open_.end(),
                                  [handle](const EchoSocket& s) { return s.fd == handle; });
  return found == open_.end() ? nullptr : &*found;
}

void LinuxIcmpEcho::CloseIcmp(IcmpHandle handle) {
  const EchoSocket* socket = Find(handle);
  if (socket == nullptr) return;
  close(socket->fd);
  open_.erase(open_.begin() + (socket - open_.data()));
}

void LinuxIcmpEcho::FilterIdentifier(EchoSocket& socket) {
  if (socket.identifierFiltered) return;
  const bool six = socket.family == AF_INET6;
  AttachIdentifierFilter(socket.fd, !six, six ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY,
                         socket.identifier);
  socket.identifierFiltered = true;
  ++counts_.identifierFiltered;
}

// A raw socket gets every echo reply that reaches the host. Connected to the destination, it is
// given only those from there; what it got before is thrown away. The identifier filter is a
// program the kernel compiles for each socket, several times the cost of the rest of the probe,
// and a host that only this program pings needs none. It is attached when others' replies from
// the destination were among what was thrown away, and for a while after any were seen: a
// flood that is seen once is likely to go on, and would fill the queue before the reply came
// if it found no filter there. A socket that cannot be connected (no route, say) stays as it
// was, and its send says so.
void LinuxIcmpEcho::NarrowRawSocket(EchoSocket& socket, const sockaddr* to, socklen_t toSize) {
  connect(socket.fd, to, toSize);
  if (DiscardQueued(socket.fd, to) > 0) SawOthersReplies();
  if (MonotonicMilliseconds() >= filterUntil_) return;
  FilterIdentifier(socket);
  DiscardQueued(socket.fd, to);  // what came before the filter stood
}

void LinuxIcmpEcho::SawOthersReplies() {
  filterUntil_ = MonotonicMilliseconds() + kFilterAfterOthersMilliseconds;
}

template <typename Expected>
Expected LinuxIcmpEcho::NextExpected(const EchoSocket& socket) {
  Expected expected;
  expected.sequence = ++sequence_;
  // On a datagram socket the kernel sets the identifier and delivers only replies bearing it.
  expected.identifier = socket.raw ? socket.identifier : 0;
  expected.matchIdentifier = socket.raw;
  expected.payload = random_.Take<EchoPayload>();
  return expected;
}

template <typename Address, typename Matches>
std::uint32_t LinuxIcmpEcho::Exchange(EchoSocket& socket, const Address& to,
                                      const EchoRequest& request, void* replyBuffer,
                                      std::size_t replySize, std::uint32_t waitMilliseconds,
                                      const Matches& matches) {
  const auto* toAddress = reinterpret_cast<const sockaddr*>(&to);
  if (socket.raw) NarrowRawSocket(socket, toAddress, sizeof to);
  const std::int64_t sent = MonotonicMicroseconds();
  if (sendto(socket.fd, request.data(), request.size(), 0, toAddress, sizeof to) < 0) return 0;
  // Another's reply from the destination keeps the rest of them out from then on, while the
  // queue still has room for ours; one from elsewhere was under way as the socket was connected.
  const auto accepts = [&](const std::uint8_t* packet, std::size_t size, const Address& from) {
    if (matches(packet, size, from)) return true;
    if (socket.raw && FromDestination(reinterpret_cast<const sockaddr*>(&from), toAddress)) {
      SawOthersReplies();
      FilterIdentifier(socket);
    }
    return false;
  };
  const std::uint32_t replies =
      AwaitReply<Address>(socket.fd, waitMilliseconds, replyBuffer, replySize, accepts);
  if (replies != 0) roundTrip_ = MicrosecondsSince(sent);
  return replies;
}

std::uint32_t LinuxIcmpEcho::SendEcho(IcmpHandle handle, const Ipv4Address& destination,
                                      void* replyBuffer, std::size_t replySize,
                                      std::uint32_t waitMilliseconds) {
  // The all-zero address would reach this host on Linux: it is refused, as no address at all.
  EchoSocket* socket = Find(handle);
  if (destination == Ipv4Address{} || socket == nullptr || !socket->sourceUsable) return 0;

  ExpectedReply expected = NextExpected<ExpectedReply>(*socket);
  expected.from = destination;
  const sockaddr_in to = SocketAddressOf(destination);
  const bool raw = socket->raw;
  return Exchange(*socket, to,
                  BuildEchoRequest(expected.identifier, expected.sequence, *expected.payload),
                  replyBuffer, replySize, waitMilliseconds,
                  [&](const std::uint8_t* packet, std::size_t size, const sockaddr_in& from) {
                    return IsExpectedEchoReply(packet, size, raw, AddressOf(from), expected);
                  });
}

std::uint32_t LinuxIcmpEcho::SendEcho6(IcmpHandle handle, const Ipv6Destination& destination,
                                       void* replyBuffer, std::size_t replySize,
                                       std::uint32_t waitMilliseconds) {
  // "::" would reach this host, as 0.0.0.0 does: refused, as no address at all.
  EchoSocket* socket = Find(handle);
  if (destination.address == Ipv6Address{} || socket == nullptr || !socket->sourceUsable) {
    return 0;
  }

  ExpectedReply6 expected = NextExpected<ExpectedReply6>(*socket);
  expected.from = destination.address;
  const sockaddr_in6 to = SocketAddressOf(destination);
  return Exchange(*socket, to,
                  BuildEcho6Request(expected.identifier, expected.sequence, *expected.payload),
                  replyBuffer, replySize, waitMilliseconds,
                  [&](const std::uint8_t* packet, std::size_t size, const sockaddr_in6& from) {
                    Ipv6Address sender{};
                    std::memcpy(sender.data(), &from.sin6_addr, sender.size());
                    return IsExpectedEcho6Reply(packet, size, sender, expected);
                  });
}

}  // namespace lw::os::linux_os
