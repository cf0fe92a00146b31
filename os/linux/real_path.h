// Linux only: a path with every link, "." and ".." resolved, as the file system has it now.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace lw::os::linux_os {

// Nothing where a part of the path is missing or cannot be searched.
inline std::optional<std::string> RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace lw::os::linux_os
