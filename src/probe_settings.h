// The probe's optional settings made ready for use: the source of the echo requests, refused
// at start when it is malformed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "os/icmp_echo.h"
#include "watch_settings.h"

namespace lw {

// Why a name cannot be a network interface's (empty, longer than 15 bytes, with "/" or a
// blank), or nothing.
std::optional<std::string> InterfaceNameProblem(std::string_view name);

// Where the echo requests leave from. Raises ESettingsError, naming the key, the value and the
// settings file, for a source address that is not numeric and for an interface name that
// cannot be one or that the system cannot choose.
os::EchoSource EchoSourceOf(const WatchSettings& settings, std::string_view settingsPath,
                            os::IcmpEcho& icmp);

}  // namespace lw
