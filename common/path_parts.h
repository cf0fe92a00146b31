// The parts of a path: its directory and its file name, for the given separators. Plain text
// work that both the program's units and the system layer use.
#pragma once

#include <cstddef>
#include <string_view>

namespace lw {

// The path up to and including its last separator; empty when it has none.
constexpr std::string_view DirectoryOf(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

// The path after its last separator.
constexpr std::string_view FileNameOf(std::string_view path, std::string_view separators) {
  const std::size_t last = path.find_last_of(separators);
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

}  // namespace lw
