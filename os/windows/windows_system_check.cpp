// Windows only: the settings check's questions, answered with Windows Sockets, the file
// attributes and the platform's INI reader.
#include "windows_system_check.h"

#include <iphlpapi.h>
#include <netioapi.h>
#include <windows.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "common/ascii_case.h"
#include "os/shared/socket_address.h"
#include "system_error_text.h"
#include "windows_settings_reader.h"

namespace lw::os::windows {

namespace {

// Windows Sockets started for the life of one question.
class SocketsStarted {
 public:
  SocketsStarted() {
    WSADATA data;
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }
  SocketsStarted(const SocketsStarted&) = delete;
  SocketsStarted& operator=(const SocketsStarted&) = delete;
  ~SocketsStarted() {
    if (started_) WSACleanup();
  }
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

}  // namespace

bool WindowsSystemCheck::InterfaceExists(const std::string& name) {
  return if_nametoindex(name.c_str()) != 0;
}

std::optional<std::string> WindowsSystemCheck::InterfaceName(std::uint32_t index) {
  char name[IF_MAX_STRING_SIZE + 1] = {};
  if (if_indextoname(index, name) == nullptr) return std::nullopt;
  return std::string(name);
}

std::optional<std::string> WindowsSystemCheck::BindProblem(const NumericAddress& address) {
  const SocketsStarted sockets;
  if (!sockets.started()) return "Windows Sockets cannot be started";
  const int family = address.version == 6 ? AF_INET6 : AF_INET;
  const SOCKET socket = ::socket(family, SOCK_DGRAM, IPPROTO_UDP);
  if (socket == INVALID_SOCKET) {
    return "no socket: " + SystemErrorText(static_cast<std::uint32_t>(WSAGetLastError()));
  }
  const int result = WithSocketAddress(address, [socket](const sockaddr* local, std::size_t size) {
    return bind(socket, local, static_cast<int>(size));
  });
  const int error = result == 0 ? 0 : WSAGetLastError();
  closesocket(socket);
  if (error == 0) return std::nullopt;
  if (error == WSAEADDRNOTAVAIL) return std::string("it is not an address of this machine");
  return SystemErrorText(static_cast<std::uint32_t>(error));
}

std::optional<std::string> WindowsSystemCheck::CreateProblem(const std::string& directory) {
  const DWORD attributes = GetFileAttributesA(directory.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      return "its directory " + directory + " does not exist";
    }
    return "its directory " + directory + " cannot be read: " + SystemErrorText(error);
  }
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return directory + " is not a directory";
  // Whether this user may create files there is for the access rules, which a look at the
  // attributes does not answer; the first write says it on standard error.
  return std::nullopt;
}

std::optional<std::string> WindowsSystemCheck::LogWriteProblem(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;  // created at the first line
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return std::string("a directory has its name");
  if (attributes & FILE_ATTRIBUTE_READONLY) return std::string("it is read-only");
  return std::nullopt;
}

SettingsLayout WindowsSystemCheck::SettingsSectionLayout(const std::string& path,
                                                         const std::string& section) {
  // Without a key name the reader lists the section's keys, each ended by NUL.
  std::vector<char> buffer(32768);
  const DWORD length = GetPrivateProfileStringA(section.c_str(), nullptr, "", buffer.data(),
                                                static_cast<DWORD>(buffer.size()),
                                                SettingsFileFullPath(path).c_str());
  SettingsLayout layout;
  for (DWORD at = 0; at < length && buffer[at] != '\0';) {
    layout.keys.push_back({std::string(buffer.data() + at), 0});
    at += static_cast<DWORD>(layout.keys.back().name.size()) + 1;
  }
  // The other sections and their keys, as the reader lists them (it sees no key before the
  // first section, and tells no lines).
  const std::string file = SettingsFileFullPath(path);
  std::vector<char> names(32768);
  const DWORD namesLength =
      GetPrivateProfileSectionNamesA(names.data(), static_cast<DWORD>(names.size()), file.c_str());
  for (DWORD at = 0; at < namesLength && names[at] != '\0';) {
    const std::string name(names.data() + at);
    at += static_cast<DWORD>(name.size()) + 1;
    if (SameIgnoringAsciiCase(name, section)) {
      layout.sectionCount = 1;  // the reader tells no second one
      continue;
    }
    layout.otherSections.push_back(name);
    const DWORD keysLength = GetPrivateProfileStringA(
        name.c_str(), nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()), file.c_str());
    for (DWORD key = 0; key < keysLength && buffer[key] != '\0';) {
      layout.keysOutside.push_back({std::string(buffer.data() + key), 0});
      key += static_cast<DWORD>(layout.keysOutside.back().name.size()) + 1;
    }
  }
  return layout;
}

}  // namespace lw::os::windows
