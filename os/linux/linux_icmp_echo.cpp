// Linux only: gethostbyname_r for the lookup, and an ICMP datagram socket (raw as the fallback) for
// the echo.
#include "linux_icmp_echo.h"

#include <linux/filter.h>
#include <linux/icmp.h>
#include <netdb.h>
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
#include "raw_socket_capability.h"

namespace lw::os::linux_os {

namespace {

// A handle is the descriptor shifted left by one, its lowest bit telling a raw socket.
IcmpHandle MakeHandle(int fd, bool raw) {
  return (static_cast<IcmpHandle>(fd) << 1) | (raw ? 1 : 0);
}
int FdOf(IcmpHandle handle) {
  return static_cast<int>(handle >> 1);
}
bool IsRaw(IcmpHandle handle) {
  return (handle & 1) != 0;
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

// The identifier of this process's requests on a raw socket.
std::uint16_t RawIdentifier() {
  return static_cast<std::uint16_t>(getpid());
}

// A raw socket receives every ICMP packet the host gets; let the kernel drop all but echo
// replies bearing our identifier, so that the wait is not woken by each of them and a flood
// of others' packets cannot overflow the queue. The reply's own check stays the final one.
void PassOnlyEchoReplies(int fd) {
  icmp_filter types{};
  types.data = ~(1u << ICMP_ECHOREPLY);  // a set bit drops that type
  setsockopt(fd, SOL_RAW, ICMP_FILTER, &types, sizeof types);

  sock_filter code[] = {
      BPF_STMT(BPF_LDX | BPF_B | BPF_MSH, 0),  // X: the IPv4 header's length
      BPF_STMT(BPF_LD | BPF_B | BPF_IND, 0),   // the ICMP type
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ICMP_ECHOREPLY, 0, 3),
      BPF_STMT(BPF_LD | BPF_H | BPF_IND, 4),  // the identifier
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, RawIdentifier(), 0, 1),
      BPF_STMT(BPF_RET | BPF_K, 0xFFFFFFFFu),  // pass the whole packet
      BPF_STMT(BPF_RET | BPF_K, 0),            // drop it
  };
  const sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
  // Without the filters the probe still works, only with more wake-ups.
  setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program);
  // What arrived before the filters stood is thrown away: under a flood it could fill the
  // queue, and the reply would find no room.
  // Bounded: what passes the filters now cannot keep the probe from sending.
  std::uint8_t unwanted[64];
  for (int i = 0;
       i < kMaxQueuedBeforeFilter && recv(fd, unwanted, sizeof unwanted, MSG_DONTWAIT) >= 0; ++i) {
  }
}

// Random bytes from the kernel; zeros only where it has none to give.
template <typename Bytes>
Bytes RandomBytes() {
  Bytes bytes{};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = getrandom(reinterpret_cast<char*>(&bytes) + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return bytes;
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

bool LinuxIcmpEcho::LookUpHost(const std::string& host, Ipv4Address& address) {
  // The host entry's first IPv4 address in the order the resolver gives them (a hosts file's
  // order, say): getaddrinfo would sort them by rules that depend on unrelated configuration.
  hostent entry{};
  hostent* found = nullptr;
  int error = 0;
  std::vector<char> buffer(1024);
  while (gethostbyname_r(host.c_str(), &entry, buffer.data(), buffer.size(), &found, &error) ==
             ERANGE &&
         buffer.size() < 1024 * 1024) {
    buffer.resize(buffer.size() * 2);
  }
  if (found == nullptr || found->h_addrtype != AF_INET || found->h_length != 4 ||
      found->h_addr_list == nullptr || found->h_addr_list[0] == nullptr) {
    return false;
  }
  std::memcpy(address.data(), found->h_addr_list[0], address.size());
  return true;
}

IcmpHandle LinuxIcmpEcho::OpenIcmp() {
  int error = 0;
  if (sockets_ != IcmpSockets::kRawOnly) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd >= 0) return MakeHandle(fd, false);
    error = errno;
  }
  if (sockets_ != IcmpSockets::kDatagramOnly) {
    int fd;
    {
      const RaisedRawSocketCapability raised;  // for this one call only
      fd = socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
    }
    if (fd >= 0) {
      PassOnlyEchoReplies(fd);
      return MakeHandle(fd, true);
    }
    error = errno;
  }
  // Said once a run: without it, "Could not ping" for ever would hide a set-up fault.
  if (!hintGiven_) WriteHint(error);
  hintGiven_ = true;
  return kInvalidIcmpHandle;
}

void LinuxIcmpEcho::CloseIcmp(IcmpHandle handle) {
  close(FdOf(handle));
}

std::uint32_t LinuxIcmpEcho::SendEcho(IcmpHandle handle, const Ipv4Address& destination,
                                      void* replyBuffer, std::size_t replySize,
                                      std::uint32_t waitMilliseconds) {
  // The all-zero address would reach this host on Linux: it is refused, as no address at all.
  if (destination == Ipv4Address{}) return 0;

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
  if (sendto(fd, request.data(), request.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to) < 0) {
    return 0;
  }

  const std::int64_t deadline = MonotonicMilliseconds() + waitMilliseconds;
  std::uint8_t packet[1024];
  for (;;) {
    const std::int64_t left = deadline - MonotonicMilliseconds();
    if (left <= 0) return 0;
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, static_cast<int>(left));
    if (polled < 0 && errno != EINTR) return 0;
    if (polled <= 0) continue;  // interrupted or timed out: the deadline above decides

    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const ssize_t got = recvfrom(fd, packet, sizeof packet, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
      return 0;  // an error report for this socket: no answer
    }
    if (IsExpectedEchoReply(packet, static_cast<std::size_t>(got), raw, AddressOf(from),
                            expected)) {
      std::memcpy(replyBuffer, packet, std::min(replySize, static_cast<std::size_t>(got)));
      return 1;
    }
  }
}

}  // namespace lw::os::linux_os
