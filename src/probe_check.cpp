/*
 * Finds out where the configured probes would go and warns of settings that would leave them
 * unanswered or watching the wrong thing. CheckHost comes first: it looks the host up as a probe
 * would, through FindProbeTarget, and returns the address found. CheckMoreHosts and
 * CheckEchoSource take that address, the one to spot hosts given twice, the other to compare its
 * family with the source address. No echo request is sent from here; what is found goes into the
 * CheckReport as warnings or lines.
 */
#include "probe_check.h"

#include <vector>

#include "address_text.h"
#include "ping.h"
#include "probe_settings.h"

namespace lw {

namespace {

// Carries no full stop, because some warnings go on after it with "while there is none of that
// name".
constexpr char kUnanswered[] = ": every probe will be unanswered";

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

std::string FamilyName(int version) {
  return version == 6 ? "IPv6" : "IPv4";
}

std::string OutcomeText(os::LookUpOutcome outcome) {
  switch (outcome) {
    case os::LookUpOutcome::kFound:
      return "found";
    case os::LookUpOutcome::kNoAddress:
      return "no address";
    case os::LookUpOutcome::kFailed:
      // Leaves the switch for the return below it, which also serves a value outside the
      // enumerators.
      break;
  }
  return "no answer from the resolver";
}

// "IPv4: no address; IPv6: no address": each lookup the probe makes, with its answer.
std::string LookupsText(const ProbeTarget& target) {
  // Stays empty for an IPv6 literal, which needs no lookup; a target without an address has at
  // least one lookup to show.
  std::string text;
  for (const auto& [version, outcome] : target.lookups) {
    if (!text.empty()) text += "; ";
    text += FamilyName(version) + ": " + OutcomeText(outcome);
  }
  return text;
}

// The zone is left out of the comparison, so an all-zero IPv6 address counts with or without one.
bool IsUnspecified(const os::NumericAddress& address) {
  if (address.version == 4) return address.ipv4 == os::Ipv4Address{};
  return address.ipv6.address == os::Ipv6Address{};
}

// Tests the ten-bit prefix fe80::/10: the first byte whole, then the top two bits of the second,
// so second bytes 0x80 to 0xBF pass and 0xC0 does not. IPv4 has no such case here.
bool IsLinkLocal(const os::NumericAddress& address) {
  return address.version == 6 && address.ipv6.address[0] == 0xFE &&
         (address.ipv6.address[1] & 0xC0) == 0x80;
}

// Taken by value, so that clearing the zone leaves the caller's address as it was; callers add the
// link's name themselves.
std::string WithoutZone(os::NumericAddress address) {
  address.ipv6.zone = 0;
  return AddressText(address);
}

// How to name the link: the zone, written in the address (a name cannot carry one), or the
// interface key; the interface itself where only one has a link-local route.
std::string LinkAdvice(const os::NumericAddress& address, bool literal,
                       const std::vector<std::string>& links) {
  // A single candidate is named outright; with none or several, IFACE stands in its place and the
  // text in "which" explains it.
  std::string link = links.size() == 1 ? links.front() : "IFACE";
  std::string which;
  if (links.empty()) which = ", IFACE its link; no interface has a link-local route now";
  // Runs only for two or more links: eth0, eth1 and lo give ", IFACE its link: eth0, eth1 or lo",
  // to which " here" is added below.
  for (std::size_t i = 0; links.size() > 1 && i < links.size(); ++i) {
    which += (i == 0 ? ", IFACE its link: " : i + 1 == links.size() ? " or " : ", ") + links[i];
  }
  if (links.size() > 1) which += " here";
  return std::string(literal ? "write it with its zone ("
                             : "write its address with the zone in place of the name (") +
         WithoutZone(address) + "%" + link + which + ") or set interface=" + link;
}

// A link-local address names its link by its zone or by the interface key; without either,
// what happens is the socket's to decide.
void CheckLinkLocal(CheckReport& report, const WatchSettings& settings,
                    const os::NumericAddress& address, bool literal, os::SystemCheck& system) {
  const std::string host = "host " + Quoted(settings.host);
  // The zone is judged before the interface key, so a zone that matches no interface is reported
  // even when that key is set.
  if (address.ipv6.zone != 0) {
    if (system.InterfaceName(address.ipv6.zone)) return;
    // Quoted from the setting as it was written, since the address holds the zone only as a
    // number.
    const std::string zone = settings.host.substr(settings.host.find('%') + 1);
    report.Warn(host + ": its zone \"" + zone + "\" is no network interface of this machine now" +
                kUnanswered + " while there is none of that " +
                (zone.find_first_not_of("0123456789") == std::string::npos ? "number" : "name"));
    return;
  }
  if (!settings.interfaceName.empty()) return;  // either socket sends through that interface
  const std::string subject = literal ? host + " is a link-local address without a zone"
                                      : host + " is found at " + WithoutZone(address) +
                                            ", a link-local address, and a name carries no zone";
  // Asked for only now, when neither a zone nor the interface key has settled the link.
  const std::vector<std::string> links = system.LinkLocalInterfaces();
  const std::string advice = LinkAdvice(address, literal, links);
  switch (system.EchoSocketFor(6)) {
    case os::EchoSocketKind::kDatagram:
      report.Warn(subject +
                  ": this user's probes leave on a datagram socket, which sends none to it "
                  "without a zone or an interface: " +
                  advice + kUnanswered);
      return;
    case os::EchoSocketKind::kRaw:
      // Over a raw socket the kernel may happen to pick the right link, so the probes are called
      // unanswered only when no interface has a link-local route.
      report.Warn(subject +
                  ": this user's probes leave on a raw socket, which sends them over the first "
                  "link-local route the kernel finds, not always the host's link: " +
                  advice + (links.empty() ? kUnanswered : ""));
      return;
    case os::EchoSocketKind::kNone:
    case os::EchoSocketKind::kUnknown:
      break;
  }
  report.Warn(subject + ", which names no link: " + advice + kUnanswered);
}

// A literal of the family that ipVersion leaves out: the probe never sends to it.
bool ExcludedLiteral(CheckReport& report, const WatchSettings& settings,
                     const std::optional<os::NumericAddress>& literal) {
  const int ipVersion = settings.ipVersion;
  // Only literals are judged here; a name goes on to the lookup of the chosen family.
  if (!literal || ipVersion == kAnyIpVersion || literal->version == ipVersion) return false;
  report.Warn("host " + Quoted(settings.host) + " is an " + FamilyName(literal->version) +
              " address, but ipVersion=" + std::to_string(ipVersion) + " probes over " +
              FamilyName(ipVersion) + " only" + kUnanswered);
  return true;
}

}  // namespace

// Begins with a space and an arrow so that it can follow the host's name directly. A zone is shown
// as its interface's name, or as "on no interface" when none has that number.
std::string TargetText(const os::NumericAddress& target, os::SystemCheck& system) {
  const std::string over = " over " + FamilyName(target.version);
  if (target.version != 6 || target.ipv6.zone == 0) return " -> " + AddressText(target) + over;
  const std::optional<std::string> link = system.InterfaceName(target.ipv6.zone);
  if (!link) return " -> " + WithoutZone(target) + over + ", on no interface";
  return " -> " + WithoutZone(target) + "%" + *link + over;
}

// A number with a part that begins with 0 (not "0" itself, nor "0x"): octal, as inet_aton and
// so ping read it, which a person writing "017" seldom means.
void WarnOfOctalParts(CheckReport& report, const std::string& host,
                      const os::NumericAddress& address) {
  if (address.version != 4 || host.find_first_not_of("0123456789.") != std::string::npos) return;
  bool octal = false;
  std::string decimal;
  // The bound includes host.size(), so an empty part after a final dot is handled too; after the
  // last part "at" becomes size + 1, which ends the loop.
  for (std::size_t at = 0; at <= host.size();) {
    std::size_t end = host.find('.', at);
    if (end == std::string::npos) end = host.size();
    std::string part = host.substr(at, end - at);
    if (part.size() > 1 && part.front() == '0') {
      octal = true;
      // For "017" this leaves "17", while the address itself holds 15. For "00" no other digit is
      // found, the whole part is erased, and the next line puts back one "0".
      part.erase(0, part.find_first_not_of('0'));
      if (part.empty()) part = "0";
    }
    decimal += (decimal.empty() ? "" : ".") + part;
    at = end + 1;
  }
  if (!octal) return;
  report.Warn("host " + Quoted(host) + " is read as " + AddressText(address) +
              ": a part that begins with 0 is octal, as ping reads it too (" + decimal +
              " in decimal is written without the leading zeros)");
}

// Returns the address even when a warning was made about it. Nothing comes back for a bracketed
// address, a literal of the excluded family or a host not found.
std::optional<os::NumericAddress> CheckHost(CheckReport& report, const WatchSettings& settings,
                                            os::IcmpEcho& icmp, os::SystemCheck& system) {
  const std::string& host = settings.host;
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    const std::string inside = host.substr(1, host.size() - 2);
    // Brackets around anything but a numeric address are not reported here; such a host goes on to
    // the lookup like a name.
    if (icmp.ParseNumericAddress(inside)) {
      report.Warn("host " + Quoted(host) + " is written in brackets, which are no part of an " +
                  "address: write " + inside + kUnanswered);
      return std::nullopt;
    }
  }
  // Comes before any lookup, so that the warning gives the family as the reason instead of "not
  // found".
  if (ExcludedLiteral(report, settings, icmp.ParseNumericAddress(host))) return std::nullopt;

  const int ipVersion = settings.ipVersion;
  const ProbeTarget target = FindProbeTarget(icmp, host, ipVersion);
  if (host.empty()) {
    // Systems differ here: some resolvers answer an empty name with the machine itself.
    if (target.address) {
      report.Warn("host is empty: the resolver answers with this machine's own address " +
                  AddressText(*target.address) +
                  ", so the probes watch this machine, not another host");
    } else {
      report.Warn("host is empty: the resolver finds no address for it (" + LookupsText(target) +
                  ")" + kUnanswered);
    }
    return target.address;
  }
  if (!target.address) {
    report.Warn("host " + Quoted(host) + " is not found (" + LookupsText(target) + ")" +
                kUnanswered);
    return std::nullopt;
  }
  WarnOfOctalParts(report, host, *target.address);
  if (IsUnspecified(*target.address)) {
    report.Warn("host " + Quoted(host) + " is the unspecified address, which is no host's" +
                kUnanswered);
  } else if (IsLinkLocal(*target.address)) {
    // The literal flag decides the advice: a literal can take a zone as it stands, while a name
    // must first be replaced by its address.
    CheckLinkLocal(report, settings, *target.address, icmp.ParseNumericAddress(host).has_value(),
                   system);
  }
  return target.address;
}

// Relies on Targets() giving the main host first, because hostTarget, already found by CheckHost,
// takes index 0 and is not looked up again.
void CheckMoreHosts(CheckReport& rows, CheckReport& report, const WatchSettings& settings,
                    const std::optional<os::NumericAddress>& hostTarget, os::IcmpEcho& icmp,
                    os::SystemCheck& system) {
  const std::vector<std::string> targets = settings.Targets();
  std::vector<std::optional<os::NumericAddress>> found{hostTarget};
  // A copy in which only the host changes, so each further host is checked under the same
  // ipVersion and interface.
  WatchSettings one = settings;
  for (std::size_t i = 1; i < targets.size(); ++i) {
    one.host = targets[i];
    found.push_back(CheckHost(report, one, icmp, system));
    rows.Line("  " + targets[i] + (found[i] ? TargetText(*found[i], system) : " (not found)"));
    // Looks only at earlier entries and stops at the first match, so a host gets at most one such
    // warning: for a, b, a it is the third, set against the first.
    for (std::size_t j = 0; j < i; ++j) {
      const std::string before = j == 0 ? "host " + Quoted(targets[0]) : Quoted(targets[j]);
      // The text is compared before the addresses, so a repeated name is noticed even when it is
      // not found.
      if (targets[j] == targets[i]) {
        report.Warn("moreHosts gives " + Quoted(targets[i]) + " again, after " + before +
                    ": it is probed twice a cycle and counts twice towards hostsNeeded");
        break;
      }
      // Both must be found, or two hosts without an address would compare equal.
      if (found[j] && found[i] && *found[j] == *found[i]) {
        report.Warn("moreHosts' " + Quoted(targets[i]) + " is found at " + AddressText(*found[i]) +
                    ", as " + before +
                    " is: one host, probed twice a cycle and counted twice towards hostsNeeded");
        break;
      }
    }
  }
}

void CheckEchoSource(CheckReport& report, const WatchSettings& settings, os::IcmpEcho& icmp,
                     os::SystemCheck& system, const std::optional<os::NumericAddress>& target) {
  // A name that cannot be an interface's, or a system without the choice, refuses the start:
  // that is said as an error elsewhere.
  if (!settings.interfaceName.empty() && !InterfaceNameProblem(settings.interfaceName) &&
      icmp.CanChooseInterface() && !system.InterfaceExists(settings.interfaceName)) {
    report.Warn("interface " + Quoted(settings.interfaceName) +
                " is no network interface of this machine now" + kUnanswered +
                " while there is none of that name");
  }
  if (settings.sourceAddress.empty()) return;
  const std::optional<os::NumericAddress> source = icmp.ParseNumericAddress(settings.sourceAddress);
  if (!source) return;  // refuses the start
  // Without a target there is no family to compare, and the source address is still tried below. A
  // mismatch returns at once, so the source address gets one warning at most.
  if (target && target->version != source->version) {
    report.Warn("sourceAddress " + Quoted(settings.sourceAddress) + " is an " +
                FamilyName(source->version) + " address, but host is probed over " +
                FamilyName(target->version) + kUnanswered);
    return;
  }
  if (const std::optional<std::string> problem = system.BindProblem(*source)) {
    report.Warn("sourceAddress " + Quoted(settings.sourceAddress) + " cannot be used: " + *problem +
                kUnanswered);
  }
}

}  // namespace lw
