// The echo probe inside a network namespace of the test's own, made by in_netns.sh: loopback
// only, which these tests take down and up.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "icmp_sockets.h"
#include "os/linux/icmp_packet.h"
#include "os/linux/linux_icmp_echo.h"
#include "os/linux/unique_fd.h"
#include "private_hosts.h"
#include "src/ping.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::CanOpenIcmpSocket;

// These change the network they run in: they refuse to run outside the namespace.
class NetNsEchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("LW_IN_NETNS"), nullptr) << "run through in_netns.sh";
  }
};

TEST_F(NetNsEchoTest, TheDatagramSocketAnswersOnceTheGroupRangeAllowsIt) {
  ASSERT_TRUE(CanOpenIcmpSocket(SOCK_DGRAM));
  LinuxIcmpEcho icmp(IcmpSockets::kDatagramOnly);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.5"));
  EXPECT_FALSE(ProbeHost(icmp, "0.0.0.0"));
}

TEST_F(NetNsEchoTest, TheRawSocketAnswersToo) {
  LinuxIcmpEcho icmp(IcmpSockets::kRawOnly);
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
}

TEST_F(NetNsEchoTest, ANameThatDoesNotResolveIsNoAnswer) {
  LinuxIcmpEcho icmp;
  EXPECT_FALSE(ProbeHost(icmp, "no-such-host.invalid"));
}

TEST_F(NetNsEchoTest, ADownedLoopbackIsNoAnswer) {
  ASSERT_EQ(std::system("ip link set lo down"), 0);
  LinuxIcmpEcho datagram(IcmpSockets::kDatagramOnly);
  LinuxIcmpEcho raw(IcmpSockets::kRawOnly);
  const bool datagramAnswered = ProbeHost(datagram, "127.0.0.1");
  const bool rawAnswered = ProbeHost(raw, "127.0.0.1");
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  EXPECT_FALSE(datagramAnswered);
  EXPECT_FALSE(rawAnswered);
  EXPECT_TRUE(ProbeHost(datagram, "127.0.0.1"));
}

TEST_F(NetNsEchoTest, TheFirstAddressOfTheHostEntryIsProbedWhateverTheSecondDoes) {
  // 10.99.0.2 has no route in this namespace: a probe to it is unanswered, and nothing leaves.
  struct Case {
    const char* hosts;
    bool answered;
  } cases[] = {
      {"10.99.0.2 two.test\n127.0.0.8 two.test\n", false},
      {"127.0.0.8 two.test\n10.99.0.2 two.test\n", true},
  };
  for (const Case& c : cases) {
    test::PrivateHosts hosts(c.hosts);
    ASSERT_TRUE(hosts.mounted());
    LinuxIcmpEcho icmp;
    Ipv4Address first{};
    ASSERT_TRUE(icmp.LookUpHost("two.test", first));
    EXPECT_EQ(first, c.answered ? (Ipv4Address{127, 0, 0, 8}) : (Ipv4Address{10, 99, 0, 2}))
        << c.hosts;
    EXPECT_EQ(ProbeHost(icmp, "two.test"), c.answered) << c.hosts;
  }
}

// A datagram socket the group range refuses is asked for again only after a while: the raw
// socket serves meanwhile, even once the range is widened.
TEST_F(NetNsEchoTest, ARefusedDatagramSocketIsNotAskedForAtEveryProbe) {
  const auto range = [](const char* groups) {
    return std::system(("echo '" + std::string(groups) + "' > /proc/sys/net/ipv4/ping_group_range")
                           .c_str()) == 0;
  };
  ASSERT_TRUE(range("1 0"));
  LinuxIcmpEcho icmp;
  const bool first = ProbeHost(icmp, "127.0.0.1");
  const bool second = ProbeHost(icmp, "127.0.0.1");
  ASSERT_TRUE(range("0 2147483647"));
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_EQ(icmp.Counts().datagramAsked, 1u);
  EXPECT_EQ(icmp.Counts().rawOpened, 3u);

  LinuxIcmpEcho fresh;  // asks again, and is granted one
  EXPECT_TRUE(ProbeHost(fresh, "127.0.0.1"));
  EXPECT_EQ(fresh.Counts().datagramAsked, 1u);
  EXPECT_EQ(fresh.Counts().rawOpened, 0u);
}

// A host text is read as an IPv4 number exactly where getaddrinfo itself (AI_NUMERICHOST) reads
// one, and as the same number: the shorthand forms both take, and the forms both refuse (a
// trailing dot, five parts, a part out of range, text after the number), which go to the
// resolver, here a hosts file that names none of them.
TEST_F(NetNsEchoTest, NumbersAreReadAsGetaddrinfoReadsThem) {
  test::PrivateHosts hosts("127.0.0.1 localhost\n", true);
  ASSERT_TRUE(hosts.mounted());
  const char* forms[] = {"127.0.0.1",  "127.1",       "2130706433",  "0177.0.0.1",  "127.0.0.1.",
                         "1.2.3.4.5",  "256.0.0.1",   "4294967296",  "127.0.0.1 x", "1.2.3.4 ",
                         " 127.0.0.1", "127..0.1",    "09.0.0.1",    ".1.2.3",      "0x7f.0.0.1",
                         "0x7f000001", "0xc0.0.2.2",  "0X7F.1",      "0x.0.0.1",    "0x100.0.0.1",
                         "1.2.3.0x",   "0x7f.0.0.1g", "127.0.0.1\t", "017.0.0.1"};
  LinuxIcmpEcho icmp;
  for (const char* form : forms) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_NUMERICHOST;
    addrinfo* found = nullptr;
    const bool numeric = getaddrinfo(form, nullptr, &hints, &found) == 0;
    Ipv4Address address{};
    const bool read = icmp.LookUpIpv4(form, address) == LookUpOutcome::kFound;
    EXPECT_EQ(read, numeric) << "\"" << form << "\"";
    if (numeric && read) {
      const auto* in = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
      EXPECT_EQ(std::memcmp(address.data(), &in->sin_addr, address.size()), 0) << form;
    }
    if (found != nullptr) freeaddrinfo(found);
  }
}

// Each raw socket's requests carry an identifier of their own, never the process id: seen by a
// raw socket of the test's own, which gets a copy of every ICMP packet on loopback.
TEST_F(NetNsEchoTest, EachRawProbeCarriesAFreshIdentifierThatIsNotTheProcessId) {
  UniqueFd watcher(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP));
  ASSERT_TRUE(watcher.valid());
  LinuxIcmpEcho raw(IcmpSockets::kRawOnly);
  std::vector<std::uint16_t> identifiers;
  for (int probe = 0; probe < 5; ++probe) {
    ASSERT_TRUE(ProbeHost(raw, "127.0.0.1"));
    // The request's copy is queued before its reply's: read until the request is found.
    for (;;) {
      std::uint8_t packet[1500];
      pollfd ready{watcher.get(), POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 10000), 1) << "no copy of the request";
      const ssize_t got = recv(watcher.get(), packet, sizeof packet, 0);
      ASSERT_GT(got, 0);
      const std::size_t header = static_cast<std::size_t>(packet[0] & 0x0F) * 4;
      if (static_cast<std::size_t>(got) < header + 8 || packet[header] != 8) continue;
      identifiers.push_back(
          static_cast<std::uint16_t>(packet[header + 4] << 8 | packet[header + 5]));
      break;
    }
  }
  ASSERT_EQ(identifiers.size(), 5u);
  const auto pid = static_cast<std::uint16_t>(getpid());
  for (const std::uint16_t identifier : identifiers) EXPECT_NE(identifier, pid);
  // Drawn at random, not counted from anything (pid + 1, pid + 2, ...; one more each time): the
  // steps between five of them all alike by chance would be once in 2^48 runs.
  std::vector<std::uint16_t> steps;
  for (std::size_t i = 1; i < identifiers.size(); ++i) {
    steps.push_back(static_cast<std::uint16_t>(identifiers[i] - identifiers[i - 1]));
  }
  EXPECT_FALSE(std::all_of(steps.begin(), steps.end(), [&](std::uint16_t step) {
    return step == steps[0];
  })) << ::testing::PrintToString(identifiers);
  EXPECT_EQ(raw.Counts().rawOpened, 5u);
}

// Echo replies for another identifier as fast as one thread can send them, for a bounded time,
// from a loopback address to 127.0.0.1 or ::1: each reaches every raw ICMP (or ICMPv6) socket
// of the namespace that does not keep to another source.
class IcmpFlood {
 public:
  IcmpFlood(std::chrono::milliseconds length, int family, const char* from,
            std::uint16_t identifier)
      : identifier_(identifier),
        thread_([this, length, family, from] { Run(length, family, from); }) {}
  IcmpFlood(const IcmpFlood&) = delete;
  IcmpFlood& operator=(const IcmpFlood&) = delete;
  ~IcmpFlood() {
    stop_ = true;
    thread_.join();
  }
  long sent() const { return sent_; }

 private:
  // The checksum of an ICMPv6 packet the kernel fills in on a raw ICMPv6 socket.
  void Run(std::chrono::milliseconds length, int family, const char* from) {
    const bool six = family == AF_INET6;
    const int protocol = six ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
    const int fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0) return;
    sockaddr_storage source{};
    sockaddr_storage to{};
    socklen_t size;
    if (six) {
      auto& source6 = reinterpret_cast<sockaddr_in6&>(source);
      source6.sin6_family = AF_INET6;
      inet_pton(AF_INET6, from, &source6.sin6_addr);
      auto& to6 = reinterpret_cast<sockaddr_in6&>(to);
      to6.sin6_family = AF_INET6;
      to6.sin6_addr = in6addr_loopback;
      size = sizeof to6;
    } else {
      auto& source4 = reinterpret_cast<sockaddr_in&>(source);
      source4.sin_family = AF_INET;
      inet_pton(AF_INET, from, &source4.sin_addr);
      auto& to4 = reinterpret_cast<sockaddr_in&>(to);
      to4.sin_family = AF_INET;
      to4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      size = sizeof to4;
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&source), size) != 0) {
      close(fd);
      return;
    }
    const EchoPayload payload{};
    const auto end = std::chrono::steady_clock::now() + length;
    for (std::uint16_t sequence = 0; !stop_ && std::chrono::steady_clock::now() < end; ++sequence) {
      EchoRequest packet = BuildEchoRequest(identifier_, sequence, payload);
      packet[0] = six ? 129 : kIcmpEchoReply;  // a reply: the kernel answers nothing to it
      packet[2] = packet[3] = 0;
      if (!six) {
        const std::uint16_t sum = InternetChecksum(packet.data(), packet.size());
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);
      }
      for (int burst = 0; burst < 256; ++burst) {
        if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), size) >
            0) {
          ++sent_;
        }
      }
    }
    close(fd);
  }

  std::uint16_t identifier_;
  std::atomic<bool> stop_ = false;
  std::atomic<long> sent_ = 0;
  std::thread thread_;
};

// A flood of others' echo replies costs no answered probe on either socket. From the probed
// host itself it makes the raw socket attach its identifier filter; from anywhere else the
// raw socket, which keeps to the probed host, never sees it and needs no filter.
TEST_F(NetNsEchoTest, AFloodOfOthersRepliesCostsNoAnsweredProbeOnEitherSocket) {
  const auto kOwnPid = static_cast<std::uint16_t>(getpid());
  const auto kOther = static_cast<std::uint16_t>(getpid() + 1);
  ASSERT_EQ(std::system("ip -6 addr add fd79::2/128 dev lo nodad"), 0);
  const struct Case {
    int family;
    const char* host;
    const char* floodFrom;
    bool filterNeeded;
    // The flood's identifier: another one, or this process's own, which any local user can
    // read and which no raw socket's requests carry.
    std::uint16_t identifier;
  } cases[] = {
      {AF_INET, "127.0.0.1", "127.0.0.2", false, kOther},
      {AF_INET, "127.0.0.1", "127.0.0.1", true, kOther},
      {AF_INET, "127.0.0.1", "127.0.0.1", true, kOwnPid},
      {AF_INET6, "::1", "fd79::2", false, kOther},
      {AF_INET6, "::1", "::1", true, kOther},
      {AF_INET6, "::1", "::1", true, kOwnPid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " flooded from " + c.floodFrom);
    LinuxIcmpEcho raw(IcmpSockets::kRawOnly);
    LinuxIcmpEcho datagram(IcmpSockets::kDatagramOnly);
    int probes = 0;
    int rawAnswered = 0;
    int datagramAnswered = 0;
    long sent = 0;
    {
      IcmpFlood flood(std::chrono::seconds(10), c.family, c.floodFrom, c.identifier);
      // Under way before the first probe: a flood that begins within a probe on a busy machine
      // may cost that one probe, before the filter stands.
      const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (flood.sent() < 1000 && std::chrono::steady_clock::now() < started) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      // And seen by the raw socket where it can see it: until then its probes are unfiltered,
      // and a busy machine may hold the flood back in the very moment the probe looks for it.
      for (int i = 0; c.filterNeeded && i < 100 && raw.Counts().identifierFiltered == 0; ++i) {
        ProbeHost(raw, c.host);
      }
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < end) {
        ++probes;
        rawAnswered += ProbeHost(raw, c.host) ? 1 : 0;
        datagramAnswered += ProbeHost(datagram, c.host) ? 1 : 0;
      }
      sent = flood.sent();
    }
    // What the flood left in the loopback's queue is delivered after it: it must not reach the
    // next row's probes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // A flood indeed, many times the probes, even where a busy machine slows the sender.
    EXPECT_GT(sent, 5000);
    EXPECT_EQ(rawAnswered, probes);
    EXPECT_EQ(datagramAnswered, probes);
    if (c.filterNeeded) {
      EXPECT_GT(raw.Counts().identifierFiltered, 0u);
    } else {
      EXPECT_EQ(raw.Counts().identifierFiltered, 0u);
    }
    EXPECT_EQ(datagram.Counts().identifierFiltered, 0u);
  }
}

// Answers the first echo request to 127.0.0.1 in its place (the kernel's own replies off; the
// test's probe is the only one in the namespace, its identifier a random one): first with
// another identifier's reply, then with the right one.
class ResponderWithAnotherReplyFirst {
 public:
  ResponderWithAnotherReplyFirst() : fd_(socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP)) {
    thread_ = std::thread([this] { Run(); });
  }
  ResponderWithAnotherReplyFirst(const ResponderWithAnotherReplyFirst&) = delete;
  ResponderWithAnotherReplyFirst& operator=(const ResponderWithAnotherReplyFirst&) = delete;
  ~ResponderWithAnotherReplyFirst() { thread_.join(); }

 private:
  void Run() {
    if (!fd_.valid()) return;
    std::uint8_t packet[1024];
    for (int i = 0; i < 100; ++i) {  // bounded: the probe's request comes within a second
      pollfd ready{fd_.get(), POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      const ssize_t got = recv(fd_.get(), packet, sizeof packet, 0);
      const std::size_t header = got > 0 ? static_cast<std::size_t>(packet[0] & 0x0F) * 4 : 0;
      if (got < static_cast<ssize_t>(header + 8) || packet[header] != 8) continue;
      std::uint8_t* icmp = packet + header;
      const std::size_t size = static_cast<std::size_t>(got) - header;
      icmp[0] = kIcmpEchoReply;
      ++icmp[5];  // another's identifier
      Send(icmp, size);
      --icmp[5];
      Send(icmp, size);
      return;
    }
  }
  void Send(std::uint8_t* icmp, std::size_t size) const {
    icmp[2] = icmp[3] = 0;
    const std::uint16_t sum = InternetChecksum(icmp, size);
    icmp[2] = static_cast<std::uint8_t>(sum >> 8);
    icmp[3] = static_cast<std::uint8_t>(sum);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd_.get(), icmp, size, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }

  UniqueFd fd_;
  std::thread thread_;
};

// Another's reply that comes after the request went out attaches the filter then, and the
// probe's own reply behind it still counts; the next probes are filtered from the start.
TEST_F(NetNsEchoTest, AnotherReplyAfterTheRequestAttachesTheFilterAndOursIsFound) {
  ASSERT_EQ(std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=1"), 0);
  LinuxIcmpEcho raw(IcmpSockets::kRawOnly);
  bool answered;
  {
    const ResponderWithAnotherReplyFirst responder;
    answered = ProbeHost(raw, "127.0.0.1");
  }
  ASSERT_EQ(std::system("sysctl -qw net.ipv4.icmp_echo_ignore_all=0"), 0);
  EXPECT_TRUE(answered);
  EXPECT_EQ(raw.Counts().identifierFiltered, 1u);
  EXPECT_TRUE(ProbeHost(raw, "127.0.0.1"));
  EXPECT_EQ(raw.Counts().identifierFiltered, 2u);
}

}  // namespace
}  // namespace lw::os::linux_os
