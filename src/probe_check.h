// The settings check's questions about the probe: whether the host, the interface and the
// source address of the settings let an echo request reach the host and come back.
#pragma once

#include <optional>
#include <string>

#include "check_report.h"
#include "os/icmp_echo.h"
#include "os/system_check.h"
#include "watch_settings.h"

namespace lw {

// Looks the host up as the probe would and warns of a host that no probe can reach (empty,
// not found, the unspecified address, an address of the family ipVersion excludes, a
// link-local address that names no link, or one whose zone is no interface, an address in
// brackets). Returns where the probe's requests will go, or nothing when it does not find out.
std::optional<os::NumericAddress> CheckHost(CheckReport& report, const WatchSettings& settings,
                                            os::IcmpEcho& icmp, os::SystemCheck& system);

// " -> 192.0.2.1 over IPv4", " -> fe80::1%eth0 over IPv6": what the host line of the report
// adds for a host that was found.
std::string TargetText(const os::NumericAddress& target, os::SystemCheck& system);

// With moreHosts, each further target looked up and warned of as host is, with a row (in rows)
// for each saying where its probes go; and a warning for a target given twice, or found at the
// address of another (hostTarget: host's), which would count twice towards hostsNeeded.
void CheckMoreHosts(CheckReport& rows, CheckReport& report, const WatchSettings& settings,
                    const std::optional<os::NumericAddress>& hostTarget, os::IcmpEcho& icmp,
                    os::SystemCheck& system);

// Warns of an interface that is not there now and of a source address that is not this
// machine's or not of the family the host is probed over (target, when known).
void CheckEchoSource(CheckReport& report, const WatchSettings& settings, os::IcmpEcho& icmp,
                     os::SystemCheck& system, const std::optional<os::NumericAddress>& target);

}  // namespace lw
