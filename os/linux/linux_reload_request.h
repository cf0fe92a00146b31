// Linux only: SIGHUP as the request to read the settings again.
#pragma once

#include "os/reload_request.h"

namespace lw::os::linux_os {

class LinuxReloadRequest final : public ReloadRequest {
 public:
  // Catches SIGHUP as the request from now on, except where it is a terminal's hangup.
  LinuxReloadRequest();
  bool Taken() override;
};

}  // namespace lw::os::linux_os
