// Windows only: no signal asks for a reload; the settings are read at start.
#pragma once

#include "os/reload_request.h"

namespace lw::os::windows {

class WindowsReloadRequest final : public ReloadRequest {
 public:
  bool Taken() override { return false; }
};

}  // namespace lw::os::windows
