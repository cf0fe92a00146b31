// Linux only: the executable's path from /proc/self/exe, or from the path the kernel was given at
// exec where /proc is missing, and code offsets from the dynamic linker.
#include "linux_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <memory>

#include "real_path.h"

namespace lw::os::linux_os {

namespace {

std::optional<std::string> ReadProcSelfExe() {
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

std::optional<std::string> WorkingDirectory() {
  const std::unique_ptr<char, decltype(&free)> directory(getcwd(nullptr, 0), &free);
  if (!directory) return std::nullopt;
  return std::string(directory.get());
}

}  // namespace

std::optional<std::string> ResolvedExecutablePath(
    const char* execPath, const std::optional<std::string>& startDirectory) {
  if (execPath == nullptr || *execPath == '\0') return std::nullopt;
  std::string path(execPath);
  if (path.front() != '/') {
    if (!startDirectory) return std::nullopt;
    path = *startDirectory + "/" + path;
  }
  return RealPath(path);
}

std::optional<std::string> LinuxModule::ExecutablePath() {
  if (std::optional<std::string> path = ReadProcSelfExe()) return path;
  // Without /proc (a chroot, a minimal container): the path exec was given, made absolute
  // against the start directory (the program never changes it) and resolved.
  return ResolvedExecutablePath(reinterpret_cast<const char*>(getauxval(AT_EXECFN)),
                                WorkingDirectory());
}

std::uint32_t LinuxModule::CodeOffset(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return 0;
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(info.dli_fbase));
}

}  // namespace lw::os::linux_os
