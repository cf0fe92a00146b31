#include "os/linux/linux_icmp_echo.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "icmp_sockets.h"
#include "src/ping.h"
#include "temp_dir.h"

namespace lw::os::linux_os {
namespace {

using test::CanOpenIcmpSocket;

// Loopback only: nothing here is sent to any other address.
TEST(LinuxIcmpEchoTest, LoopbackAnswersWhateverSocketThisMachineAllows) {
  LinuxIcmpEcho icmp;
  if (!CanOpenIcmpSocket(SOCK_DGRAM) && !CanOpenIcmpSocket(SOCK_RAW))
    GTEST_SKIP() << "no ICMP socket allowed here";
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "localhost"));
  EXPECT_TRUE(ProbeHost(icmp, "127.0.0.2"));
}

TEST(LinuxIcmpEchoTest, RawSocketMatchesItsOwnReply) {
  if (!CanOpenIcmpSocket(SOCK_RAW)) GTEST_SKIP() << "raw ICMP sockets need CAP_NET_RAW";
  LinuxIcmpEcho icmp(IcmpSockets::kRawOnly);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(ProbeHost(icmp, "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(icmp, "127.3.2.1"));
}

// Another echo service, for a target probed at the same time, keeps the socket kind and the
// source: a source that is not this machine's leaves its probes unanswered too.
TEST(LinuxIcmpEchoTest, AnotherEchoServiceKeepsTheKindAndTheSource) {
  if (!CanOpenIcmpSocket(SOCK_RAW)) GTEST_SKIP() << "raw ICMP sockets need CAP_NET_RAW";
  LinuxIcmpEcho icmp(IcmpSockets::kRawOnly);
  const std::unique_ptr<IcmpEcho> another = icmp.Another();
  ASSERT_NE(another, nullptr);
  EXPECT_TRUE(ProbeHost(*another, "127.0.0.1"));
  EXPECT_EQ(static_cast<LinuxIcmpEcho&>(*another).Counts().rawOpened, 1u);
  EXPECT_EQ(icmp.Counts().rawOpened, 0u);  // its own sockets, its own counts
  icmp.SetEchoSource({icmp.ParseNumericAddress("192.0.2.99"), ""});
  EXPECT_FALSE(ProbeHost(*icmp.Another(), "127.0.0.1"));
  EXPECT_TRUE(ProbeHost(*another, "127.0.0.1"));  // made before the source was set
}

TEST(LinuxIcmpEchoTest, NoAddressIsNoAnswerAndSendsNothing) {
  LinuxIcmpEcho icmp;
  if (!CanOpenIcmpSocket(SOCK_DGRAM) && !CanOpenIcmpSocket(SOCK_RAW))
    GTEST_SKIP() << "no ICMP socket allowed here";
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ProbeHost(icmp, "0.0.0.0"));  // would reach this host on Linux if sent
  EXPECT_FALSE(ProbeHost(icmp, ""));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST(LinuxIcmpEchoTest, LookUpIsIpv4AndDeliversTheFirstAddress) {
  LinuxIcmpEcho icmp;
  Ipv4Address address{};
  EXPECT_TRUE(icmp.LookUpHost("127.1.2.3", address));
  EXPECT_EQ(address, (Ipv4Address{127, 1, 2, 3}));
  EXPECT_TRUE(icmp.LookUpHost("localhost", address));
  EXPECT_EQ(address, (Ipv4Address{127, 0, 0, 1}));
  EXPECT_FALSE(icmp.LookUpHost("", address));
  EXPECT_FALSE(icmp.LookUpHost("::1", address));
}

// A name of digits and dots is read without asking the resolver: found or not, what the lookup
// gives must be what the resolver itself makes of it. Names the resolver would ask the network
// about (a dot at the end, hexadecimal) are not read so, and are not sent anywhere here.
TEST(LinuxIcmpEchoTest, DigitsAndDotsGiveWhatTheResolverGives) {
  const char* const names[] = {
      "127.0.0.1",       "127.1",       "127.0.1",    "2130706433", "0177.0.0.1", "0.0.0.0",
      "255.255.255.255", "4294967295",  "4294967296", "1.2.3.256",  "1.2.3.4.5",  "1..2",
      "09.1.2.3",        "00127.0.0.1", "127.0.0.08", "1",
  };
  LinuxIcmpEcho icmp;
  for (const char* name : names) {
    hostent entry{};
    hostent* found = nullptr;
    int error = 0;
    char buffer[1024];
    gethostbyname2_r(name, AF_INET, &entry, buffer, sizeof buffer, &found, &error);
    Ipv4Address address{};
    const LookUpOutcome outcome = icmp.LookUpIpv4(name, address);
    ASSERT_EQ(outcome == LookUpOutcome::kFound, found != nullptr) << name;
    if (found != nullptr) {
      EXPECT_EQ(std::memcmp(address.data(), found->h_addr_list[0], address.size()), 0) << name;
    } else {
      EXPECT_EQ(outcome, LookUpOutcome::kNoAddress) << name;
    }
  }
}

TEST(LinuxIcmpEchoTest, NumericAddressesOfBothFamiliesWithTheirZones) {
  LinuxIcmpEcho icmp;
  const auto six = [](std::uint8_t first, std::uint8_t last, std::uint32_t zone) {
    NumericAddress address;
    address.version = 6;
    address.ipv6.address = {first, first == 0 ? std::uint8_t{0} : std::uint8_t{0x80}};
    address.ipv6.address[15] = last;
    address.ipv6.zone = zone;
    return address;
  };
  NumericAddress four;
  four.ipv4 = {192, 0, 2, 1};
  const struct {
    const char* text;
    std::optional<NumericAddress> parsed;
  } cases[] = {
      {"192.0.2.1", four},
      {"::1", six(0, 1, 0)},
      {"fe80::1%lo", six(0xfe, 1, if_nametoindex("lo"))},
      {"fe80::1%1", six(0xfe, 1, 1)},
      {"fe80::1%nosuch0", six(0xfe, 1, 0xFFFFFFFFu)},  // well formed, unusable
      {"fe80::1%", std::nullopt},
      {"192.0.2", std::nullopt},  // inet_aton's shorthand is no address here
      {"192.0.2.1 ", std::nullopt},
      {"localhost", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(icmp.ParseNumericAddress(c.text), c.parsed) << c.text;
}

TEST(LinuxIcmpEchoTest, AThousandProbesLeaveNoDescriptorBehind) {
  LinuxIcmpEcho icmp;
  if (!CanOpenIcmpSocket(SOCK_DGRAM) && !CanOpenIcmpSocket(SOCK_RAW))
    GTEST_SKIP() << "no ICMP socket allowed here";
  const int descriptors = test::OpenDescriptorCount();
  int answered = 0;
  for (int i = 0; i < 1000; ++i) answered += ProbeHost(icmp, "127.0.0.1") ? 1 : 0;
  EXPECT_EQ(answered, 1000);
  EXPECT_EQ(test::OpenDescriptorCount(), descriptors);
}

}  // namespace
}  // namespace lw::os::linux_os
