// The echo probe inside a network namespace of the test's own, made by in_netns.sh: loopback
// only, which these tests take down and up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "icmp_sockets.h"
#include "os/linux/linux_icmp_echo.h"
#include "src/ping.h"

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

}  // namespace
}  // namespace lw::os::linux_os
