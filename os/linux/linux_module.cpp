// Linux only: the executable's path from /proc/self/exe and code offsets from the dynamic linker.
#include "linux_module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace lw::os::linux_os {

std::optional<std::string> LinuxModule::ExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) < path.size()) {
      path.resize(static_cast<std::size_t>(length));
      return path;
    }
    path.resize(path.size() * 2);  // the link may have been cut: try again with more room
  }
}

std::uint32_t LinuxModule::CodeOffset(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return 0;
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

}  // namespace lw::os::linux_os
