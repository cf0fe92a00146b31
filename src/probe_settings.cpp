/*
 * Turns the source address and interface settings into the source the echo requests leave from,
 * and throws at the first one that cannot be used, the address before the interface. Only the form
 * of an interface name is tested, so a well-formed name of an absent interface passes.
 */
#include "probe_settings.h"

#include "errors.h"
#include "ping.h"

namespace lw {

namespace {

// Longest name an interface can have: the system's limit of 16 bytes with the closing NUL.
constexpr std::size_t kMaxInterfaceNameLength = 15;

// EchoSourceOf relies on this never returning: after each call it goes on as if the value were
// good.
[[noreturn]] void Refuse(const char* key, const std::string& value, std::string_view path,
                         const std::string& why) {
  throw ESettingsError(std::string(key) + " is \"" + value + "\" in " + std::string(path) +
                       ", but " + why);
}

}  // namespace

std::optional<std::string> InterfaceNameProblem(std::string_view name) {
  if (name.empty()) return "it is empty";
  // Bytes count, not characters: eight two-byte UTF-8 letters make 16 and are refused, while 15
  // ASCII letters pass.
  if (name.size() > kMaxInterfaceNameLength) return "it is longer than 15 bytes";
  for (const char c : name) {
    if (c == '/') return "it holds \"/\"";
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      return "it holds a blank";
    }
  }
  return std::nullopt;
}

os::EchoSource EchoSourceOf(const WatchSettings& settings, std::string_view settingsPath,
                            os::IcmpEcho& icmp) {
  os::EchoSource source;
  if (!settings.sourceAddress.empty()) {
    source.address = icmp.ParseNumericAddress(settings.sourceAddress);
    if (!source.address) {
      Refuse("sourceAddress", settings.sourceAddress, settingsPath,
             "that is not a numeric IPv4 or IPv6 address");
    }
  }
  // The reader drops the blanks around a value, so an empty one here is no interface chosen.
  if (!settings.interfaceName.empty()) {
    // The name's form is judged before the system's ability, so a malformed name gets its own
    // reason on every system.
    if (const std::optional<std::string> problem = InterfaceNameProblem(settings.interfaceName)) {
      Refuse("interface", settings.interfaceName, settingsPath,
             "that cannot be a network interface's name: " + *problem);
    }
    if (!icmp.CanChooseInterface()) {
      Refuse("interface", settings.interfaceName, settingsPath,
             "this system cannot send echo requests through a chosen interface");
    }
    source.interfaceName = settings.interfaceName;
  }
  return source;
}

}  // namespace lw
