// Windows only: Windows Sockets 1.1 for the lookup and the ICMP library for the echo.
#include "windows_icmp_echo.h"

#include <stdlib.h>  // rand_s, declared as the build defines _CRT_RAND_S

// clang-format off
#include <winsock2.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <array>
#include <cstring>

namespace lw::os::windows {

namespace {

constexpr std::size_t kEchoDataSize = 16;

std::array<unsigned char, kEchoDataSize> RandomData() {
  std::array<unsigned char, kEchoDataSize> data{};
  for (std::size_t i = 0; i < data.size(); i += sizeof(unsigned int)) {
    unsigned int value = 0;
    rand_s(&value);  // the system's cryptographic generator; zeros if it fails
    std::memcpy(data.data() + i, &value, sizeof value);
  }
  return data;
}

}  // namespace

void WindowsIcmpEcho::StartNetwork() {
  WSADATA data;
  WSAStartup(0x0101, &data);  // a failed start shows as a failed lookup
}

void WindowsIcmpEcho::StopNetwork() {
  WSACleanup();
}

bool WindowsIcmpEcho::LookUpHost(const std::string& host, Ipv4Address& address) {
  const hostent* entry = gethostbyname(host.c_str());
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    return false;
  }
  for (std::size_t i = 0; i < address.size(); ++i) {
    address[i] = static_cast<std::uint8_t>(entry->h_addr_list[0][i]);
  }
  return true;
}

IcmpHandle WindowsIcmpEcho::OpenIcmp() {
  const HANDLE handle = IcmpCreateFile();
  if (handle == INVALID_HANDLE_VALUE) return kInvalidIcmpHandle;
  return reinterpret_cast<IcmpHandle>(handle);
}

void WindowsIcmpEcho::CloseIcmp(IcmpHandle handle) {
  IcmpCloseHandle(reinterpret_cast<HANDLE>(handle));
}

std::uint32_t WindowsIcmpEcho::SendEcho(IcmpHandle handle, const Ipv4Address& destination,
                                        void* replyBuffer, std::size_t replySize,
                                        std::uint32_t waitMilliseconds) {
  IPAddr to;
  std::memcpy(&to, destination.data(), sizeof to);
  // Random data that the reply must bring back: a reply cannot be forged by one who knows only
  // the identifier and the sequence, and some gateways drop requests without data.
  std::array<unsigned char, kEchoDataSize> data = RandomData();
  const DWORD replies = IcmpSendEcho(reinterpret_cast<HANDLE>(handle), to, data.data(),
                                     static_cast<WORD>(data.size()), nullptr, replyBuffer,
                                     static_cast<DWORD>(replySize), waitMilliseconds);
  if (replies == 0) return 0;
  // Only a reply whose status is success answers: an unreachable report from a router is
  // stored as a reply too.
  ICMP_ECHO_REPLY first;
  std::memcpy(&first, replyBuffer, sizeof first);
  if (first.Status != IP_SUCCESS || first.DataSize != data.size() || first.Data == nullptr) {
    return 0;
  }
  return std::memcmp(first.Data, data.data(), data.size()) == 0 ? replies : 0;
}

}  // namespace lw::os::windows
