/*
 * Runs the probe, its IPv4 lookup and the settings check's search for a target against a fake ICMP
 * layer that writes its calls into a Journal owned by the test. A test first sets what the fake
 * will answer, then probes, then compares the journal, mostly through Behaviour, which cuts it
 * down to lookups and requests. The fake appends to the journal, so a test that compares a second
 * probe clears it first. The last test prepares two fakes alike, gives one to the probe and one to
 * the search, and compares what each was asked.
 */
#include "src/ping.h"

#include <gtest/gtest.h>

#include <optional>

#include "fakes.h"

namespace lw {
namespace {

using test::Journal;

// What a probe did that is its behaviour: the lookups it asked for, and each request's family,
// address and wait. That each handle and network session it opened was closed again is checked
// apart; the order of the calls is the probe's own business.
Journal Behaviour(const Journal& journal) {
  Journal kept;
  std::size_t opened = 0, closed = 0, started = 0, stopped = 0;
  for (const std::string& call : journal) {
    // rfind from position 0 tests for a prefix, so "look up6" entries are kept here as well.
    if (call.rfind("look up", 0) == 0) kept.push_back(call);
    if (call.rfind("echo", 0) == 0) {
      const std::size_t to = call.find(" to ");
      const std::size_t buffer = call.find(" buffer ");
      const std::size_t wait = call.find(" wait ");
      kept.push_back(call.substr(0, call.find(' ')) + call.substr(to, buffer - to) +
                     call.substr(wait));
    }
    // Each comparison adds 0 or 1. Both kinds of open share one count, as a close entry is matched
    // by its prefix whichever handle it names.
    opened += call == "open" || call == "open6";
    closed += call.rfind("close ", 0) == 0;
    started += call == "start network";
    stopped += call == "stop network";
  }
  // These do not end the test: the journal is still returned, and a leak fails whichever test
  // called this.
  EXPECT_EQ(opened, closed) << "a handle left open";
  EXPECT_EQ(started, stopped) << "a network session left open";
  return kept;
}

TEST(ProbeHostTest, LooksUpAndSendsOnceAndReleasesWhatItOpened) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  EXPECT_TRUE(ProbeHost(icmp, " Router.Example "));
  // Two spaces after "look up": the host reaches the resolver with its own blanks and capitals.
  EXPECT_EQ(Behaviour(journal),
            (Journal{"look up  Router.Example ", "echo to 127.0.0.1 wait 1000"}));
  // The wait is the caller's.
  journal.clear();
  EXPECT_TRUE(ProbeHost(icmp, "h", kAnyIpVersion, 2500));
  EXPECT_EQ(Behaviour(journal), (Journal{"look up h", "echo to 127.0.0.1 wait 2500"}));
}

// The handle has to be asked for before the name, or a lookup would show in the journal.
TEST(ProbeHostTest, NoHandleMeansNoAnswerWithoutALookup) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  icmp.handleAvailable = false;
  EXPECT_FALSE(ProbeHost(icmp, "localhost"));
  EXPECT_EQ(Behaviour(journal), Journal{});  // not even the resolver's wait
}

TEST(ProbeHostTest, AFailedLookupStillSendsToTheAllZeroAddress) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  icmp.resolved.reset();  // the fake leaves garbage behind, which must not be used
  icmp.replies = 0;
  // With ipVersion 4 a failed lookup is final, so just one is expected; the default version below
  // adds "look up6".
  EXPECT_FALSE(ProbeHost(icmp, "nowhere", 4));
  EXPECT_EQ(Behaviour(journal), (Journal{"look up nowhere", "echo to 0.0.0.0 wait 1000"}));
  // The same after the IPv6 lookup that follows a failed one.
  journal.clear();
  EXPECT_FALSE(ProbeHost(icmp, "nowhere"));
  EXPECT_EQ(Behaviour(journal),
            (Journal{"look up nowhere", "look up6 nowhere", "echo to 0.0.0.0 wait 1000"}));
}

// The reply count is only told apart from none: 3 is an answer, 0 is not.
TEST(ProbeHostTest, AnyStoredReplyCountsAsAnAnswer) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  icmp.replies = 3;
  EXPECT_TRUE(ProbeHost(icmp, "h"));
  icmp.replies = 0;
  EXPECT_FALSE(ProbeHost(icmp, "h"));
}

TEST(ResolveIpv4AddressTest, OverwritesAnEarlierAddressWhenTheLookupFails) {
  Journal journal;
  test::FakeIcmpEcho icmp(&journal);
  // Starts from a nonzero address, so one left untouched by the failed lookup would show.
  os::Ipv4Address address{1, 2, 3, 4};
  icmp.resolved.reset();
  ResolveIpv4Address(icmp, "gone", address);
  EXPECT_EQ(address, (os::Ipv4Address{0, 0, 0, 0}));
  // Compared whole, not through Behaviour, because the order matters here: the lookup must fall
  // inside the network session.
  EXPECT_EQ(journal, (Journal{"start network", "look up gone", "stop network"}));
}

// Builds fd00::last. The journal shows such an address as its last byte and zone, so Six(5, 3)
// appears as "5%3".
os::NumericAddress Six(std::uint8_t last, std::uint32_t zone = 0) {
  os::NumericAddress address;
  address.version = 6;
  address.ipv6.address = {0xfd, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, last};
  address.ipv6.zone = zone;
  return address;
}

// Which family each host is probed over, and what is looked up on the way.
TEST(ProbeHostTest, TheAddressFamilyFollowsTheHostAndIpVersion) {
  enum Ipv4Lookup { kFound, kNoIpv4, kSilent };
  struct Case {
    const char* what;
    const char* host;
    int ipVersion;
    Ipv4Lookup ipv4;
    bool hasIpv6;
    Journal journal;
    bool handles = true;  // whether the fake hands out ICMP handles
    // Left empty, the row checks the journal alone and the probe's result is not compared.
    std::optional<bool> answered = std::nullopt;
  } cases[] = {
      {"an IPv4 literal, looked up as it always was",
       "127.0.0.1",
       kAnyIpVersion,
       kFound,
       false,
       {"look up 127.0.0.1", "echo to 127.0.0.1 wait 1000"},
       true,
       true},
      {"an IPv6 literal without an ICMPv6 handle: unanswered",
       "fd00::5",
       kAnyIpVersion,
       kSilent,
       false,
       {},
       false,
       false},
      {"an IPv6 literal, at once",
       "fd00::5",
       kAnyIpVersion,
       kSilent,
       false,
       {"echo6 to 5%3 wait 1000"}},
      {"an IPv6 literal under ipVersion=6",
       "fd00::5",
       6,
       kSilent,
       false,
       {"echo6 to 5%3 wait 1000"}},
      {"an IPv6 literal under ipVersion=4: looked up as today, unanswered",
       "fd00::5",
       4,
       kSilent,
       true,
       {"look up fd00::5", "echo to 0.0.0.0 wait 1000"}},
      {"a name with an IPv4 address",
       "both",
       kAnyIpVersion,
       kFound,
       true,
       {"look up both", "echo to 127.0.0.1 wait 1000"}},
      {"a name without one, looked up again for IPv6",
       "six",
       kAnyIpVersion,
       kNoIpv4,
       true,
       {"look up six", "look up6 six", "echo6 to 7%0 wait 1000"}},
      {"a name with no address at all, sent to the all-zero address as a failed lookup is",
       "none",
       kAnyIpVersion,
       kNoIpv4,
       false,
       {"look up none", "look up6 none", "echo to 0.0.0.0 wait 1000"}},
      {"a silent resolver still leaves the IPv6 lookup",
       "six",
       kAnyIpVersion,
       kSilent,
       true,
       {"look up six", "look up6 six", "echo6 to 7%0 wait 1000"}},
      {"ipVersion=4 never looks for IPv6",
       "six",
       4,
       kNoIpv4,
       true,
       {"look up six", "echo to 0.0.0.0 wait 1000"}},
      {"ipVersion=6 looks up IPv6 only",
       "both",
       6,
       kFound,
       true,
       {"look up6 both", "echo6 to 7%0 wait 1000"}},
      {"ipVersion=6 without an IPv6 address", "four", 6, kFound, false, {"look up6 four"}},
  };
  for (const Case& c : cases) {
    Journal journal;
    test::FakeIcmpEcho icmp(&journal);
    os::NumericAddress four;
    four.ipv4 = {127, 0, 0, 1};
    icmp.numeric = {{"fd00::5", Six(5, 3)}, {"127.0.0.1", four}};
    icmp.handleAvailable = c.handles;
    // kNoIpv4 and kSilent both leave the fake without an IPv4 address; the flag on the next line
    // is what tells them apart.
    if (c.ipv4 != kFound) icmp.resolved.reset();
    icmp.nameWithoutIpv4 = c.ipv4 == kNoIpv4;
    // Ends in 7 where the literal ends in 5, so the journal tells a looked-up address from one
    // read out of the host text.
    if (c.hasIpv6) icmp.resolved6 = Six(7).ipv6;
    const bool answered = ProbeHost(icmp, c.host, c.ipVersion);
    EXPECT_EQ(Behaviour(journal), c.journal) << c.what;
    if (c.answered) {
      EXPECT_EQ(answered, *c.answered) << c.what;
    }
  }
}

// The settings check's account of a probe: the same lookups in the same order, and the address
// the probe sends to (a failed lookup's all-zero address is none), for every kind of host.
TEST(FindProbeTargetTest, AsksWhatTheProbeAsksAndFindsWhereItSends) {
  const auto lookups = [](const Journal& journal) {
    Journal only;
    for (const std::string& call : journal) {
      if (call.rfind("look up", 0) == 0) only.push_back(call);
    }
    return only;
  };
  // The offsets are the lengths of the prefixes, 12 and 11, so the text up to the next space is
  // the address: "echo6 46 to 5%3 ..." gives "6 5%3". An all-zero IPv4 address gives the empty
  // text, as does a journal without a request.
  const auto sentTo = [](const Journal& journal) -> std::string {
    for (const std::string& call : journal) {
      if (call.rfind("echo6 46 to ", 0) == 0)
        return "6 " + call.substr(12, call.find(' ', 12) - 12);
      if (call.rfind("echo 42 to ", 0) == 0) {
        const std::string to = call.substr(11, call.find(' ', 11) - 11);
        return to == "0.0.0.0" ? "" : "4 " + to;
      }
    }
    return "";
  };
  // Must write addresses exactly as sentTo does, since the two texts are compared: fd00::5 with
  // zone 3 is "6 5%3" in both, and no address is empty in both.
  const auto targetText = [](const ProbeTarget& target) -> std::string {
    if (!target.address) return "";
    if (target.address->version == 4) {
      const os::Ipv4Address& a = target.address->ipv4;
      return "4 " + std::to_string(a[0]) + "." + std::to_string(a[1]) + "." + std::to_string(a[2]) +
             "." + std::to_string(a[3]);
    }
    return "6 " + std::to_string(target.address->ipv6.address[15]) + "%" +
           std::to_string(target.address->ipv6.zone);
  };
  // Covers every combination, 2 hosts by 3 versions by 3 IPv4 outcomes by 2 IPv6 outcomes, 36 in
  // all. The expected values come from the probe itself, not from a table.
  for (const char* host : {"fd00::5", "name"}) {
    for (const int ipVersion : {kAnyIpVersion, 4, 6}) {
      for (const int ipv4 : {0, 1, 2}) {  // found, no IPv4 address, no answer
        for (const bool hasIpv6 : {false, true}) {
          // One function sets up both fakes, so a difference between the journals can only come
          // from the code under test.
          const auto prepare = [&](test::FakeIcmpEcho& icmp) {
            icmp.numeric = {{"fd00::5", Six(5, 3)}};
            if (ipv4 != 0) icmp.resolved.reset();
            icmp.nameWithoutIpv4 = ipv4 == 1;
            if (hasIpv6) icmp.resolved6 = Six(7).ipv6;
          };
          Journal probed;
          test::FakeIcmpEcho probing(&probed);
          prepare(probing);
          ProbeHost(probing, host, ipVersion);
          Journal checked;
          test::FakeIcmpEcho checking(&checked);
          prepare(checking);
          const ProbeTarget target = FindProbeTarget(checking, host, ipVersion);

          const std::string what = std::string(host) + " ipVersion " + std::to_string(ipVersion) +
                                   " ipv4 " + std::to_string(ipv4) + " ipv6 " +
                                   std::to_string(hasIpv6);
          EXPECT_EQ(lookups(checked), lookups(probed)) << what;
          EXPECT_EQ(targetText(target), sentTo(probed)) << what;
          // Failed lookups are counted too: "name" under any version with no IPv4 address makes
          // two, "look up name" and "look up6 name", so the target must list two.
          EXPECT_EQ(target.lookups.size(), lookups(probed).size()) << what;
        }
      }
    }
  }
}

}  // namespace
}  // namespace lw
