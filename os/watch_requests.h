// The watch's pause between probes, and the requests that end it early: to read the settings
// again (SIGHUP on Linux, which systemctl reload sends; a Windows service's paramchange) and to
// stop (a Windows service's stop).
#pragma once

#include <cstdint>

namespace lw::os {

class WatchRequests {
 public:
  virtual ~WatchRequests() = default;
  // Blocks for milliseconds, or less where a request comes meanwhile or came before and waits.
  virtual void Pause(std::uint32_t milliseconds) = 0;
  // Whether a reload was asked for since the last call; the request is taken.
  virtual bool ReloadTaken() = 0;
  // Whether the service manager asked the watch to end (a Windows service's stop). Never on
  // Linux, where a signal ends the program.
  virtual bool StopAsked() { return false; }
};

}  // namespace lw::os
