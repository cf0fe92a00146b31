#include "src/ping.h"

#include <gtest/gtest.h>

#include "fakes.h"

namespace lw {
namespace {

using test::Journal;

TEST(ProbeHostTest, OpensLooksUpSendsOnceAndClosesInThatOrder) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  EXPECT_TRUE(ProbeHost(icmp, " Router.Example "));
  EXPECT_EQ(journal, (Journal{"open", "start network", "look up  Router.Example ", "stop network",
                              "echo 42 to 127.0.0.1 buffer 128 wait 1000", "close 42"}));
}

TEST(ProbeHostTest, NoHandleMeansNoAnswerWithoutALookup) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  icmp.handleAvailable = false;
  EXPECT_FALSE(ProbeHost(icmp, "localhost"));
  EXPECT_EQ(journal, (Journal{"open"}));
}

TEST(ProbeHostTest, AFailedLookupStillSendsToTheAllZeroAddress) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  icmp.resolved.reset();  // the fake leaves garbage behind, which must not be used
  icmp.replies = 0;
  EXPECT_FALSE(ProbeHost(icmp, "nowhere"));
  EXPECT_EQ(journal[4], "echo 42 to 0.0.0.0 buffer 128 wait 1000");
  EXPECT_EQ(journal.back(), "close 42");
}

TEST(ProbeHostTest, AnyStoredReplyCountsAsAnAnswer) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  icmp.replies = 3;
  EXPECT_TRUE(ProbeHost(icmp, "h"));
  icmp.replies = 0;
  EXPECT_FALSE(ProbeHost(icmp, "h"));
}

TEST(ResolveHostAddressTest, OverwritesAnEarlierAddressWhenTheLookupFails) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  os::Ipv4Address address{1, 2, 3, 4};
  icmp.resolved.reset();
  ResolveHostAddress(icmp, "gone", address);
  EXPECT_EQ(address, (os::Ipv4Address{0, 0, 0, 0}));
  EXPECT_EQ(journal, (Journal{"start network", "look up gone", "stop network"}));
}

}  // namespace
}  // namespace lw
