// Linux only: the settings check's questions, answered with if_nametoindex, bind and access, and
// by the log's and the process start's own rules.
#include "linux_system_check.h"

#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "ini_text.h"
#include "linux_icmp_echo.h"
#include "linux_log_file.h"
#include "linux_process_start.h"
#include "linux_settings_reader.h"
#include "os/shared/socket_address.h"
#include "unique_fd.h"
#include "unit_surroundings.h"

namespace lw::os::linux_os {

namespace {

std::string ErrnoText(int error) {
  if (error == EADDRNOTAVAIL) return "it is not an address of this machine";
  return strerror(error);
}

}  // namespace

bool LinuxSystemCheck::InterfaceExists(const std::string& name) {
  return if_nametoindex(name.c_str()) != 0;
}

std::optional<std::string> LinuxSystemCheck::InterfaceName(std::uint32_t index) {
  char name[IF_NAMESIZE] = {};
  if (if_indextoname(index, name) == nullptr) return std::nullopt;
  return std::string(name);
}

std::vector<std::string> LinuxSystemCheck::LinkLocalInterfaces() {
  // A line a route: destination, its prefix length, source, its length, next hop, metric,
  // references, use, flags, device; all in hexadecimal but the device.
  std::vector<std::string> interfaces;
  std::FILE* routes = std::fopen("/proc/net/ipv6_route", "re");
  if (routes == nullptr) return interfaces;
  char destination[33], device[IF_NAMESIZE + 1];
  unsigned prefix = 0;
  while (std::fscanf(routes, "%32s %x %*s %*s %*s %*s %*s %*s %*s %16s", destination, &prefix,
                     device) == 3) {
    const std::string name = device;
    if (std::string_view(destination) == "fe800000000000000000000000000000" && prefix == 64 &&
        std::find(interfaces.begin(), interfaces.end(), name) == interfaces.end()) {
      interfaces.push_back(name);
    }
  }
  std::fclose(routes);
  return interfaces;
}

EchoSocketKind LinuxSystemCheck::EchoSocketFor(int version) {
  // The probe's own choice, made once and undone.
  LinuxIcmpEcho probe;
  const IcmpHandle handle = version == 6 ? probe.OpenIcmp6() : probe.OpenIcmp();
  if (handle == kInvalidIcmpHandle) return EchoSocketKind::kNone;
  probe.CloseIcmp(handle);
  return probe.Counts().rawOpened > 0 ? EchoSocketKind::kRaw : EchoSocketKind::kDatagram;
}

std::optional<std::string> LinuxSystemCheck::BindProblem(const NumericAddress& address) {
  // What ping does to try a source: a datagram socket bound to it, which sends nothing.
  const int family = address.version == 6 ? AF_INET6 : AF_INET;
  const UniqueFd socket(::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return ErrnoText(errno);
  const int result = WithSocketAddress(address, [&](const sockaddr* local, std::size_t size) {
    return bind(socket.get(), local, static_cast<socklen_t>(size));
  });
  if (result != 0) return ErrnoText(errno);
  return std::nullopt;
}

std::optional<std::string> LinuxSystemCheck::CreateProblem(const std::string& directory) {
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR)
      return "its directory " + directory + " does not exist";
    return "its directory " + directory + " cannot be read: " + strerror(errno);
  }
  if (!S_ISDIR(status.st_mode)) return directory + " is not a directory";
  // The effective user's rights, as creating the file would use them.
  if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    return "its directory " + directory + " cannot be written by this user: " + strerror(errno);
  }
  return std::nullopt;
}

std::optional<std::string> LinuxSystemCheck::LogWriteProblem(const std::string& name) {
  return linux_os::LogWriteProblem(name);
}

std::optional<std::string> LinuxSystemCheck::CommandLineProblem(
    const std::string& commandLine, const std::optional<UnitSurroundings>& unit) {
  if (!unit) return CommandLineStartProblem(commandLine);
  return CommandLineStartProblem(commandLine, ProgramSearch{unit->programPath, unit->name + "'s"});
}

std::optional<UnitSurroundings> LinuxSystemCheck::UnitReading(const std::string& path,
                                                              const std::string& besidePath) {
  // Root passes every check of rights, which no unit's user has.
  if (geteuid() != 0) return std::nullopt;
  return UnitReadingSettings(path, besidePath);
}

std::optional<std::string> LinuxSystemCheck::OthersReadProblem(const std::string& path) {
  return linux_os::OthersReadProblem(path);
}

SettingsLayout LinuxSystemCheck::SettingsSectionLayout(const std::string& path,
                                                       const std::string& section) {
  const std::optional<std::string> text = SettingsFileText(path);
  if (!text) return {};
  return IniLayout(*text, section);
}

}  // namespace lw::os::linux_os
