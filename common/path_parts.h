// The parts of a path: its directory and its file name, for the given separators, and a
// relative path made whole. Plain text work that both the program's units and the system layer
// use.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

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

// The lexical form of a POSIX path taken from directory when relative: "." and ".." parts
// resolved, no link followed (a unit's own directories need not exist while it is stopped).
inline std::string PathFrom(std::string_view directory, std::string_view path) {
  const std::string whole = !path.empty() && path.front() == '/'
                                ? std::string(path)
                                : std::string(directory).append("/").append(path);
  std::vector<std::string_view> parts;
  const std::string_view text(whole);
  for (std::size_t at = 0; at <= text.size();) {
    std::size_t end = text.find('/', at);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view part = text.substr(at, end - at);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  std::string lexical;
  for (const std::string_view part : parts) lexical.append("/").append(part);
  return lexical.empty() ? "/" : lexical;
}

}  // namespace lw
