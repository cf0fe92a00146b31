// Windows only: Windows Sockets for the lookups and the ICMP library for the echo, over IPv4
// and IPv6.
#include "windows_icmp_echo.h"

#include <stdlib.h>  // rand_s, declared as the build defines _CRT_RAND_S

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
#include <netioapi.h>
// clang-format on

#include <algorithm>
#include <array>
#include <cstring>

#include "echo_reply.h"
#include "os/shared/numeric_address_text.h"
#include "os/shared/socket_address.h"

// The IPv4 echo from a chosen source address, of the ICMP library since Windows Vista, which the
// compiler's headers do not declare.
extern "C" DWORD WINAPI IcmpSendEcho2Ex(HANDLE icmpHandle, HANDLE event, PVOID apcRoutine,
                                        PVOID apcContext, IPAddr sourceAddress,
                                        IPAddr destinationAddress, LPVOID requestData,
                                        WORD requestSize, PIP_OPTION_INFORMATION requestOptions,
                                        LPVOID replyBuffer, DWORD replySize, DWORD timeout);

namespace lw::os::windows {

namespace {

EchoData RandomData() {
  EchoData data{};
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

LookUpOutcome WindowsIcmpEcho::LookUpIpv4(const std::string& host, Ipv4Address& address) {
  const hostent* entry = gethostbyname(host.c_str());
  if (entry == nullptr || entry->h_addr_list == nullptr || entry->h_addr_list[0] == nullptr) {
    const int error = WSAGetLastError();
    // The resolver's own answers that the name has no IPv4 address.
    return error == WSAHOST_NOT_FOUND || error == WSANO_DATA ? LookUpOutcome::kNoAddress
                                                             : LookUpOutcome::kFailed;
  }
  for (std::size_t i = 0; i < address.size(); ++i) {
    address[i] = static_cast<std::uint8_t>(entry->h_addr_list[0][i]);
  }
  return LookUpOutcome::kFound;
}

LookUpOutcome WindowsIcmpEcho::LookUpIpv6(const std::string& host, Ipv6Destination& address) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  addrinfo* found = nullptr;
  const int error = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (error != 0 || found == nullptr) {
    return error == EAI_NONAME || error == WSANO_DATA ? LookUpOutcome::kNoAddress
                                                      : LookUpOutcome::kFailed;
  }
  sockaddr_in6 first{};
  std::memcpy(&first, found->ai_addr, sizeof first);
  freeaddrinfo(found);
  std::memcpy(address.address.data(), &first.sin6_addr, address.address.size());
  address.zone = first.sin6_scope_id;
  return LookUpOutcome::kFound;
}

std::optional<NumericAddress> WindowsIcmpEcho::ParseNumericAddress(const std::string& text) {
  return ReadNumericAddress(
      text,
      [](const char* address, void* bytes) { return inet_pton(AF_INET, address, bytes) == 1; },
      [](const char* address, void* bytes) { return inet_pton(AF_INET6, address, bytes) == 1; },
      [](const char* name) { return static_cast<std::uint32_t>(if_nametoindex(name)); });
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
  EchoData data = RandomData();
  DWORD replies;
  if (!source_.address) {
    replies = IcmpSendEcho(reinterpret_cast<HANDLE>(handle), to, data.data(),
                           static_cast<WORD>(data.size()), nullptr, replyBuffer,
                           static_cast<DWORD>(replySize), waitMilliseconds);
  } else {
    if (source_.address->version != 4) return 0;  // a source of the other family
    IPAddr from;
    std::memcpy(&from, source_.address->ipv4.data(), sizeof from);
    replies = IcmpSendEcho2Ex(reinterpret_cast<HANDLE>(handle), nullptr, nullptr, nullptr, from, to,
                              data.data(), static_cast<WORD>(data.size()), nullptr, replyBuffer,
                              static_cast<DWORD>(replySize), waitMilliseconds);
  }
  if (replies == 0 || !AnswersIpv4Request(replyBuffer, destination, data)) return 0;
  ICMP_ECHO_REPLY first;
  std::memcpy(&first, replyBuffer, sizeof first);
  // Whole milliseconds, truncated: 0 is "under a millisecond", counted as 1 ms (the 1 ms bucket)
  // rather than as no time at all.
  roundTrip_ = std::max<std::uint32_t>(static_cast<std::uint32_t>(first.RoundTripTime), 1) * 1000;
  return replies;
}

IcmpHandle WindowsIcmpEcho::OpenIcmp6() {
  const HANDLE handle = Icmp6CreateFile();
  if (handle == INVALID_HANDLE_VALUE) return kInvalidIcmpHandle;
  return reinterpret_cast<IcmpHandle>(handle);
}

std::uint32_t WindowsIcmpEcho::SendEcho6(IcmpHandle handle, const Ipv6Destination& destination,
                                         void* replyBuffer, std::size_t replySize,
                                         std::uint32_t waitMilliseconds) {
  // "::" is refused, as 0.0.0.0 is: no address at all.
  if (destination.address == Ipv6Address{} || replySize < kIcmp6ReplyHeadSize + kEchoDataSize) {
    return 0;
  }
  sockaddr_in6 to = SocketAddressOf(destination);
  sockaddr_in6 from = SocketAddressOf(Ipv6Destination{});  // "::": as routed
  if (source_.address) {
    if (source_.address->version != 6) return 0;  // a source of the other family
    from = SocketAddressOf(source_.address->ipv6);
  }
  EchoData data = RandomData();
  const DWORD replies =
      Icmp6SendEcho2(reinterpret_cast<HANDLE>(handle), nullptr, nullptr, nullptr, &from, &to,
                     data.data(), static_cast<WORD>(data.size()), nullptr, replyBuffer,
                     static_cast<DWORD>(replySize), waitMilliseconds);
  if (replies == 0 || Icmp6ParseReplies(replyBuffer, static_cast<DWORD>(replySize)) == 0) {
    return 0;
  }
  if (!AnswersIpv6Request(replyBuffer, replySize, destination.address, data)) return 0;
  // RoundTripTime, in whole milliseconds, follows the status.
  const auto* reply = static_cast<const unsigned char*>(replyBuffer);
  unsigned int milliseconds;
  std::memcpy(&milliseconds, reply + kIcmp6StatusOffset + sizeof(ULONG), sizeof milliseconds);
  roundTrip_ = milliseconds * 1000u;
  return 1;
}

}  // namespace lw::os::windows
