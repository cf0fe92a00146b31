// Linux only: systemd's notify protocol, one AF_UNIX datagram per message.
#include "linux_service_manager.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace lw::os::linux_os {

namespace {

std::optional<std::uint64_t> Number(const char* text) {
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  std::uint64_t value = 0;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (result.ec != std::errc() || result.ptr != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

LinuxServiceManager::LinuxServiceManager() {
  // A WATCHDOG_PID of another process says that these variables were inherited from a program
  // that the service manager watches (this one was started by it): they are not ours to use.
  const std::optional<std::uint64_t> pid = Number(std::getenv("WATCHDOG_PID"));
  if (pid && *pid != static_cast<std::uint64_t>(getpid())) return;
  const char* path = std::getenv("NOTIFY_SOCKET");
  if (path == nullptr || (path[0] != '/' && path[0] != '@')) return;
  const std::size_t length = std::strlen(path);
  if (length < 2 || length >= sizeof address_.sun_path) return;
  address_.sun_family = AF_UNIX;
  std::memcpy(address_.sun_path, path, length);
  if (path[0] == '@') address_.sun_path[0] = '\0';  // an abstract name: its length counts
  addressLength_ =
      static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length + (path[0] == '@' ? 0 : 1));
  socket_ = UniqueFd(socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (const std::optional<std::uint64_t> watchdog = Number(std::getenv("WATCHDOG_USEC"))) {
    watchdogMicroseconds_ = *watchdog;
  }
}

void LinuxServiceManager::NotifyReloading() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t microseconds = static_cast<std::uint64_t>(now.tv_sec) * 1000000 +
                                     static_cast<std::uint64_t>(now.tv_nsec) / 1000;
  Notify("RELOADING=1\nMONOTONIC_USEC=" + std::to_string(microseconds));
}

void LinuxServiceManager::Notify(std::string_view message) {
  if (!socket_.valid()) return;
  // MSG_NOSIGNAL: a manager gone away is no reason to end. MSG_DONTWAIT: a reader that does
  // not read fills its queue, and a blocking send would then stop the watch for good; the
  // message is dropped instead, as the next cycle sends a newer one.
  if (sendto(socket_.get(), message.data(), message.size(), MSG_NOSIGNAL | MSG_DONTWAIT,
             reinterpret_cast<const sockaddr*>(&address_), addressLength_) >= 0) {
    return;
  }
  if ((errno == EAGAIN || errno == EWOULDBLOCK) && !saidDropped_) {
    saidDropped_ = true;
    static constexpr char kDropped[] =
        "lapsewarden: the service manager's socket (NOTIFY_SOCKET) takes no more messages; "
        "they are dropped while it is full\n";
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, kDropped, sizeof kDropped - 1);
  }
}

}  // namespace lw::os::linux_os
