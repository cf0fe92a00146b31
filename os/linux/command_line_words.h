// Linux only: splits a command line into the words of the program's argument vector.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lw::os::linux_os {

// Splits as a POSIX shell splits, with its quoting but without any expansion: blanks and tabs
// separate words; '...' is literal; "..." allows \" and \\; a backslash outside quotes takes
// the next character literally. Nothing for an unbalanced quote, a final lone backslash, or a
// command line without any word.
std::optional<std::vector<std::string>> SplitCommandLine(std::string_view commandLine);

}  // namespace lw::os::linux_os
