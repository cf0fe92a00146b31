// The request to read the settings again, asked for with or without a service manager (SIGHUP on
// Linux, which systemctl reload sends).
#pragma once

namespace lw::os {

class ReloadRequest {
 public:
  virtual ~ReloadRequest() = default;
  // Whether a reload was asked for since the last call; the request is taken.
  virtual bool Taken() = 0;
  // Whether the service manager asked the watch to end (a Windows service's stop); then the
  // pause in progress ends early too. Never on Linux, where a signal ends the program.
  virtual bool StopAsked() { return false; }
};

}  // namespace lw::os
