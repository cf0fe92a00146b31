// The service manager that runs the program, where there is one (systemd's notify protocol).
#pragma once

#include <cstdint>
#include <string_view>

namespace lw::os {

class ServiceManager {
 public:
  virtual ~ServiceManager() = default;
  // Whether a service manager asked to be told (NOTIFY_SOCKET on Linux).
  virtual bool Listening() const = 0;
  // The keep-alive timeout it set for this process, in microseconds; 0 when it set none.
  virtual std::uint64_t WatchdogMicroseconds() const = 0;
  // Sends one message of newline-separated KEY=VALUE assignments; a failure is ignored.
  virtual void Notify(std::string_view message) = 0;
  // Says that the settings are being read again: RELOADING=1 with the monotonic clock's time.
  virtual void NotifyReloading() = 0;
};

}  // namespace lw::os
