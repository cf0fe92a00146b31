// The probe's settings: the source refused at start when malformed.
#include "src/probe_settings.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "src/errors.h"
#include "src/ping.h"

namespace lw {
namespace {

// Puts two texts into fresh WatchSettings, hands them to EchoSourceOf with a fake ICMP layer and
// turns an ESettingsError into its message, so that a test compares one string for both outcomes.
// An accepted source stays in the fixture, where the test looks at it after the call. The tests
// steer the fake through its numeric table and its interfaces flag.
class EchoSourceTest : public ::testing::Test {
 protected:
  // The report of a refused start, or "" when the source is accepted.
  std::string Refusal(const char* sourceAddress, const char* interfaceName) {
    WatchSettings settings;
    settings.sourceAddress = sourceAddress;
    settings.interfaceName = interfaceName;
    try {
      // A refusal throws before the assignment, so source then keeps what the last accepted call
      // left in it. Look at it only after an empty report.
      source = EchoSourceOf(settings, "/etc/lapsewarden/lapsewarden.conf", icmp);
    } catch (const ESettingsError& refused) {
      return refused.Message();
    }
    return "";
  }
  test::Journal journal;
  test::FakeIcmpEcho icmp{&journal};
  os::EchoSource source;
};

TEST_F(EchoSourceTest, AcceptsNumericAddressesAndInterfaceNames) {
  os::NumericAddress address;
  address.ipv4 = {192, 0, 2, 7};
  icmp.numeric = {{"192.0.2.7", address}};
  EXPECT_EQ(Refusal("192.0.2.7", "eth0.100"), "");
  EXPECT_EQ(source.address, address);
  EXPECT_EQ(source.interfaceName, "eth0.100");
  EXPECT_EQ(Refusal("", "abcdefghijklmno"), "");  // 15 bytes: the longest
  // No address text leaves the address unset, which is not the same as a zero address.
  EXPECT_EQ(source.address, std::nullopt);
  EXPECT_EQ(Refusal("", ""), "");
  EXPECT_EQ(source.interfaceName, "");
}

TEST_F(EchoSourceTest, RefusesMalformedValuesNamingTheKeyTheValueAndTheFile) {
  const std::string file = " in /etc/lapsewarden/lapsewarden.conf, but ";
  const struct {
    const char* sourceAddress;
    const char* interfaceName;
    std::string report;
  } cases[] = {
      {"router.example", "",
       "sourceAddress is \"router.example\"" + file + "that is not a numeric IPv4 or IPv6 address"},
      {"192.0.2.300", "",
       "sourceAddress is \"192.0.2.300\"" + file + "that is not a numeric IPv4 or IPv6 address"},
      {"", "abcdefghijklmnop",
       "interface is \"abcdefghijklmnop\"" + file +
           "that cannot be a network interface's name: it is longer than 15 bytes"},
      {"", "eth0/1",
       "interface is \"eth0/1\"" + file +
           "that cannot be a network interface's name: it holds \"/\""},
      {"", "eth 0",
       "interface is \"eth 0\"" + file +
           "that cannot be a network interface's name: it holds a blank"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Refusal(c.sourceAddress, c.interfaceName), c.report);
  }
  // The name check by itself calls an empty name a problem, yet a start with an empty interface is
  // accepted: there, empty means that none was chosen.
  EXPECT_EQ(InterfaceNameProblem(""), "it is empty");
}

TEST_F(EchoSourceTest, AnInterfaceIsRefusedWhereTheSystemCannotChooseOne) {
  icmp.interfaces = false;
  // "eth0" is well formed, so this refusal rests on the interfaces flag alone.
  EXPECT_EQ(Refusal("", "eth0"),
            "interface is \"eth0\" in /etc/lapsewarden/lapsewarden.conf, but this system cannot "
            "send echo requests through a chosen interface");
  EXPECT_EQ(Refusal("", ""), "");
}

}  // namespace
}  // namespace lw
