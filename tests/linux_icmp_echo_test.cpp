#include "../os/posix/posix_icmp_echo.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "../src/ping.h"
#include "temp_dir.h"

namespace lw::os::posix {
namespace {

bool CanOpen(int type) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return false;
  close(fd);
  return true;
}

bool InTestNamespace() {
  return std::getenv("LW_IN_NETNS") != nullptr;
}

// Loopback only: nothing here is sent to any other address.
TEST(PosixIcmpEchoTest, LoopbackAnswersWhateverSocketThisMachineAllows) {
  PosixIcmpEcho icmp;
  if (!CanOpen(SOCK_DGRAM) && !CanOpen(SOCK_RAW)) GTEST_SKIP() << "no ICMP socket allowed here";
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "localhost"));
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.2"));
}

TEST(PosixIcmpEchoTest, RawSocketMatchesItsOwnReply) {
  if (!CanOpen(SOCK_RAW)) GTEST_SKIP() << "raw ICMP sockets need CAP_NET_RAW";
  PosixIcmpEcho icmp(IcmpSockets::kRawOnly);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "127.3.2.1"));
}

TEST(PosixIcmpEchoTest, NoAddressIsNoAnswerAndSendsNothing) {
  PosixIcmpEcho icmp;
  if (!CanOpen(SOCK_DGRAM) && !CanOpen(SOCK_RAW)) GTEST_SKIP() << "no ICMP socket allowed here";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ProbeHost(icmp, "0.0.0.0"));  // would reach this host on Linux if sent
  EXPECT_FALSE(ProbeHost(icmp, ""));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(PosixIcmpEchoTest, LookUpIsIpv4AndDeliversTheFirstAddress) {
  PosixIcmpEcho icmp;
  Ipv4Address address{};
  EXPECT_TRUE(icmp.LookUpHost("127.1.2.3", address));
  EXPECT_EQ(address, (Ipv4Address{127, 1, 2, 3}));
  EXPECT_TRUE(icmp.LookUpHost("localhost", address));
  EXPECT_EQ(address, (Ipv4Address{127, 0, 0, 1}));
  EXPECT_FALSE(icmp.LookUpHost("", address));
  EXPECT_FALSE(icmp.LookUpHost("::1", address));
}

TEST(PosixIcmpEchoTest, AThousandProbesLeaveNoDescriptorBehind) {
  PosixIcmpEcho icmp;
  if (!CanOpen(SOCK_DGRAM) && !CanOpen(SOCK_RAW)) GTEST_SKIP() << "no ICMP socket allowed here";
  const int descriptors = test::OpenDescriptorCount();
  int answered = 0;
  for (int i = 0; i < 1000; ++i) answered += ProbeHost(icmp, "127.0.0.1") ? 1 : 0;
  EXPECT_EQ(answered, 1000);
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

// These run inside a network namespace of the test's own (see in_netns.sh).
class NetNsEchoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!InTestNamespace()) GTEST_SKIP() << "runs only inside the test's network namespace";
  }
};

TEST_F(NetNsEchoTest, TheDatagramSocketAnswersOnceTheGroupRangeAllowsIt) {
  ASSERT_TRUE(CanOpen(SOCK_DGRAM));
  PosixIcmpEcho icmp(IcmpSockets::kDatagramOnly);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.5"));
  EXPECT_FALSE(ProbeHost(icmp, "0.0.0.0"));
}

TEST_F(NetNsEchoTest, TheRawSocketAnswersToo) {
  PosixIcmpEcho icmp(IcmpSockets::kRawOnly);
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
}

TEST_F(NetNsEchoTest, ANameThatDoesNotResolveIsNoAnswer) {
  PosixIcmpEcho icmp;
  EXPECT_FALSE(ProbeHost(icmp, "no-such-host.invalid"));
}

TEST_F(NetNsEchoTest, ADownedLoopbackIsNoAnswer) {
  ASSERT_EQ(std::system("ip link set lo down"), 0);
  PosixIcmpEcho datagram(IcmpSockets::kDatagramOnly);
  PosixIcmpEcho raw(IcmpSockets::kRawOnly);
  const bool datagramAnswered = ProbeHost(datagram, "127.0.0.1");
  const bool rawAnswered = ProbeHost(raw, "127.0.0.1");
  ASSERT_EQ(std::system("ip link set lo up"), 0);
  EXPECT_FALSE(datagramAnswered);
  EXPECT_FALSE(rawAnswered);
  EXPECT_TRUE(ProbeHost(datagram, "127.0.0.1"));
}

}  // namespace
}  // namespace lw::os::posix
