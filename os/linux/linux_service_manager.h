// Linux only: systemd's notify protocol, one AF_UNIX datagram per message, written here rather
// than linked from libsystemd: the protocol is small and documented as stable, and the library
// would add about 1.4 MB resident and ten shared libraries to this program.
#pragma once

#include <sys/socket.h>
#include <sys/un.h>

#include "os/linux/unique_fd.h"
#include "os/service_manager.h"

namespace lw::os::linux_os {

class LinuxServiceManager final : public ServiceManager {
 public:
  // Reads NOTIFY_SOCKET (a path, or an abstract name written with a leading "@") and
  // WATCHDOG_USEC; none of them when WATCHDOG_PID names another process, whose they are.
  LinuxServiceManager();
  bool Listening() const override { return socket_.valid(); }
  std::uint64_t WatchdogMicroseconds() const override { return watchdogMicroseconds_; }
  void Notify(std::string_view message) override;
  void NotifyReloading() override;

 private:
  UniqueFd socket_;
  sockaddr_un address_{};
  socklen_t addressLength_ = 0;
  std::uint64_t watchdogMicroseconds_ = 0;
  bool saidDropped_ = false;  // a full socket is said once on standard error
};

}  // namespace lw::os::linux_os
