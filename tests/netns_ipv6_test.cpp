// The probe over IPv6 inside the test's own network namespace (made by in_netns.sh): loopback,
// an address on a veth pair of the namespace's own, a firewall rule that drops echo requests
// to it, and a private hosts file.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "os/linux/linux_icmp_echo.h"
#include "private_hosts.h"
#include "src/ping.h"

namespace lw::os::linux_os {
namespace {

bool Shell(const std::string& command) {
  return std::system(command.c_str()) == 0;
}

// Waits, bounded by a generous whole, until condition holds; whether it came to hold.
template <typename Condition>
bool WaitUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Both ends of the veth pair up and carrying, and no address of lw6a still tentative: a probe
// before that may go unanswered on a busy machine.
bool LinkReady() {
  return Shell("ip link show lw6a | grep -q LOWER_UP && ip link show lw6b | grep -q LOWER_UP") &&
         !Shell("ip -6 addr show dev lw6a tentative | grep -q inet6");
}

class NetNsIpv6Test : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(std::getenv("LW_IN_NETNS"), nullptr) << "run through in_netns.sh";
    // fd00::1 on one end of a veth pair, both ends up; nodad: usable at once.
    ASSERT_TRUE(
        Shell("ip link add lw6a type veth peer name lw6b && ip link set lw6a up && "
              "ip link set lw6b up && ip -6 addr add fd00::1/64 dev lw6a nodad"));
    ASSERT_TRUE(WaitUntil(LinkReady)) << "lw6a never came up with its addresses usable";
    // The kernel makes a new address usable a moment later on a busy machine: wait until it
    // answers, as a probe the moment it is added may go unanswered.
    LinuxIcmpEcho icmp;
    ASSERT_TRUE(WaitUntil([&] { return ProbeHost(icmp, "fd00::1"); }))
        << "fd00::1 never became usable";
  }
  void TearDown() override {
    Shell("nft delete table inet lwtest 2>/dev/null");
    Shell("ip link del lw6a 2>/dev/null");
  }
  static bool DropEchoRequestsTo(const std::string& address) {
    return Shell(
        "nft add table inet lwtest && nft add chain inet lwtest input "
        "'{ type filter hook input priority 0; }' && nft add rule inet lwtest input ip6 "
        "daddr " +
        address + " icmpv6 type echo-request drop");
  }
};

const IcmpSockets kBothSockets[] = {IcmpSockets::kDatagramOnly, IcmpSockets::kRawOnly};

TEST_F(NetNsIpv6Test, LiteralsAreProbedOverIcmpv6OnEitherSocket) {
  for (const IcmpSockets sockets : kBothSockets) {
    LinuxIcmpEcho icmp(sockets);
    EXPECT_TRUE(ProbeHost(icmp, "::1"));
    EXPECT_TRUE(ProbeHost(icmp, "fd00::1"));
    // Nothing answers for an address this namespace does not have.
    EXPECT_FALSE(ProbeHost(icmp, "fd00::99"));
    // "::" would reach this host: it is refused at once, without a request.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(ProbeHost(icmp, "::"));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(100));
  }
}

TEST_F(NetNsIpv6Test, AnAddressWhoseEchoRequestsAreDroppedIsUnanswered) {
  ASSERT_TRUE(DropEchoRequestsTo("fd00::1"));
  for (const IcmpSockets sockets : kBothSockets) {
    LinuxIcmpEcho icmp(sockets);
    EXPECT_FALSE(ProbeHost(icmp, "fd00::1"));
    EXPECT_TRUE(ProbeHost(icmp, "::1"));
  }
}

TEST_F(NetNsIpv6Test, NamesAreLookedUpForIpv6WhenTheyHaveNoIpv4Address) {
  // 10.99.0.2 has no route here: probed, it is unanswered, and nothing leaves the namespace.
  test::PrivateHosts hosts(
      "127.0.0.1 localhost\n"
      "fd00::1 six.test\n"
      "10.99.0.2 both.test\n"
      "fd00::1 both.test\n",
      true);
  ASSERT_TRUE(hosts.mounted());
  struct Case {
    const char* host;
    int ipVersion;
    bool answered;
  } cases[] = {
      {"six.test", kAnyIpVersion, true},   {"six.test", 4, false},  {"six.test", 6, true},
      {"both.test", kAnyIpVersion, false}, {"both.test", 4, false}, {"both.test", 6, true},
      {"fd00::1", kAnyIpVersion, true},    {"fd00::1", 4, false},   {"fd00::1", 6, true},
      {"127.0.0.1", kAnyIpVersion, true},  {"127.0.0.1", 4, true},  {"localhost", 6, false},
      {"none.test", kAnyIpVersion, false},
  };
  for (const IcmpSockets sockets : kBothSockets) {
    LinuxIcmpEcho icmp(sockets);
    for (const Case& c : cases) {
      EXPECT_EQ(ProbeHost(icmp, c.host, c.ipVersion), c.answered)
          << c.host << " ipVersion " << c.ipVersion << " raw "
          << (sockets == IcmpSockets::kRawOnly);
    }
  }
}

// The hosts file holds an IPv6-only name while the name server does not answer: the IPv4
// lookup ends with "try again", and the IPv6 one still finds the name.
TEST_F(NetNsIpv6Test, AnIpv6OnlyNameIsFoundWhileTheNameServerDoesNotAnswer) {
  test::PrivateHosts hosts("127.0.0.1 localhost\nfd00::1 v6only.test\n", false, "192.0.2.53");
  ASSERT_TRUE(hosts.mounted());
  for (const IcmpSockets sockets : kBothSockets) {
    LinuxIcmpEcho icmp(sockets);
    Ipv4Address four{};
    EXPECT_EQ(icmp.LookUpIpv4("v6only.test", four), LookUpOutcome::kFailed);
    EXPECT_TRUE(ProbeHost(icmp, "v6only.test"));
    EXPECT_FALSE(ProbeHost(icmp, "v6only.test", 4));
    EXPECT_TRUE(ProbeHost(icmp, "localhost"));  // an IPv4 entry: over IPv4, as always
  }
}

TEST_F(NetNsIpv6Test, ALinkLocalAddressNeedsItsZone) {
  // A link-local address of lw6a, once the link carries and nothing on it is tentative.
  ASSERT_TRUE(Shell("ip -6 addr add fe80::1/64 dev lw6a nodad"));
  ASSERT_TRUE(WaitUntil(LinkReady)) << "lw6a never came up with its addresses usable";
  LinuxIcmpEcho icmp;
  EXPECT_TRUE(ProbeHost(icmp, "fe80::1%lw6a"));
  EXPECT_FALSE(ProbeHost(icmp, "fe80::1%nosuch0"));
  // Without its zone, as the settings check says: a datagram socket sends nothing, a raw one
  // goes over a link-local route of the kernel's choosing (any reaches this namespace's own
  // address), and the interface key names the link for either.
  const struct {
    IcmpSockets sockets;
    const char* interfaceName;
    bool answered;
  } cases[] = {
      {IcmpSockets::kDatagramOnly, "", false},
      {IcmpSockets::kRawOnly, "", true},
      {IcmpSockets::kDatagramOnly, "lw6a", true},
      {IcmpSockets::kRawOnly, "lw6a", true},
  };
  for (const auto& c : cases) {
    LinuxIcmpEcho zoneless(c.sockets);
    zoneless.SetEchoSource({std::nullopt, c.interfaceName});
    EXPECT_EQ(ProbeHost(zoneless, "fe80::1"), c.answered)
        << "raw " << (c.sockets == IcmpSockets::kRawOnly) << " interface " << c.interfaceName;
  }
}

}  // namespace
}  // namespace lw::os::linux_os
