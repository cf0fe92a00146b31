// The echo probe inside a network namespace of the test's own, made by in_netns.sh: loopback
// only, which these tests take down and up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <utility>

#include "icmp_sockets.h"
#include "os/linux/icmp_packet.h"
#include "os/linux/linux_icmp_echo.h"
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

// Echo replies for another identifier as fast as one thread can send them, for a bounded time:
// each reaches every raw ICMP (or ICMPv6) socket of the namespace.
class IcmpFlood {
 public:
  explicit IcmpFlood(std::chrono::milliseconds length, int family = AF_INET)
      : thread_([this, length, family] { Run(length, family); }) {}
  IcmpFlood(const IcmpFlood&) = delete;
  IcmpFlood& operator=(const IcmpFlood&) = delete;
  ~IcmpFlood() {
    stop_ = true;
    thread_.join();
  }
  long sent() const { return sent_; }

 private:
  // Replies to 127.0.0.1, or to ::1, whose checksum the kernel fills in on a raw ICMPv6 socket.
  void Run(std::chrono::milliseconds length, int family) {
    const bool six = family == AF_INET6;
    const int protocol = six ? static_cast<int>(IPPROTO_ICMPV6) : static_cast<int>(IPPROTO_ICMP);
    const int fd = socket(family, SOCK_RAW | SOCK_CLOEXEC, protocol);
    if (fd < 0) return;
    sockaddr_storage to{};
    socklen_t toSize;
    if (six) {
      auto& to6 = reinterpret_cast<sockaddr_in6&>(to);
      to6.sin6_family = AF_INET6;
      to6.sin6_addr = in6addr_loopback;
      toSize = sizeof to6;
    } else {
      auto& to4 = reinterpret_cast<sockaddr_in&>(to);
      to4.sin_family = AF_INET;
      to4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      toSize = sizeof to4;
    }
    const EchoPayload payload{};
    const auto end = std::chrono::steady_clock::now() + length;
    for (std::uint16_t sequence = 0; !stop_ && std::chrono::steady_clock::now() < end; ++sequence) {
      EchoRequest packet =
          BuildEchoRequest(static_cast<std::uint16_t>(getpid() + 1), sequence, payload);
      packet[0] = six ? 129 : kIcmpEchoReply;  // a reply: the kernel answers nothing to it
      packet[2] = packet[3] = 0;
      if (!six) {
        const std::uint16_t sum = InternetChecksum(packet.data(), packet.size());
        packet[2] = static_cast<std::uint8_t>(sum >> 8);
        packet[3] = static_cast<std::uint8_t>(sum);
      }
      for (int burst = 0; burst < 256; ++burst) {
        if (sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), toSize) >
            0) {
          ++sent_;
        }
      }
    }
    close(fd);
  }

  std::atomic<bool> stop_ = false;
  std::atomic<long> sent_ = 0;
  std::thread thread_;
};

TEST_F(NetNsEchoTest, AFloodOfOthersRepliesCostsNoAnsweredProbeOnEitherSocket) {
  for (const auto& [family, host] : {std::pair{AF_INET, "127.0.0.1"}, std::pair{AF_INET6, "::1"}}) {
    LinuxIcmpEcho raw(IcmpSockets::kRawOnly);
    LinuxIcmpEcho datagram(IcmpSockets::kDatagramOnly);
    int probes = 0;
    int rawAnswered = 0;
    int datagramAnswered = 0;
    long sent = 0;
    {
      IcmpFlood flood(std::chrono::seconds(10), family);
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (std::chrono::steady_clock::now() < end) {
        ++probes;
        rawAnswered += ProbeHost(raw, host) ? 1 : 0;
        datagramAnswered += ProbeHost(datagram, host) ? 1 : 0;
      }
      sent = flood.sent();
    }
    EXPECT_GT(sent, 50000) << host;  // a flood indeed
    EXPECT_EQ(rawAnswered, probes) << host;
    EXPECT_EQ(datagramAnswered, probes) << host;
  }
}

}  // namespace
}  // namespace lw::os::linux_os
