// The parts of the running executable's path: its directory and its file name.
#pragma once

#include <string_view>

namespace lw {

// The path up to and including its last separator; empty when it has none.
std::string_view DirectoryOf(std::string_view path, std::string_view separators);
// The path after its last separator.
std::string_view FileNameOf(std::string_view path, std::string_view separators);

}  // namespace lw
