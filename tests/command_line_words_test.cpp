/*
 * Checks how SplitCommandLine cuts a command line into words, with quotes and backslashes honoured
 * but nothing expanded, through one table of inputs and results.
 */
#include "os/linux/command_line_words.h"

#include <gtest/gtest.h>

namespace lw::os::linux_os {
namespace {

using Words = std::vector<std::string>;

// No words at all is nullopt, not an empty list.
struct Case {
  std::string commandLine;
  std::optional<Words> words;
};

class SplitCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(SplitCommandLineTest, SplitsAsAShellWithoutExpansion) {
  EXPECT_EQ(SplitCommandLine(GetParam().commandLine), GetParam().words) << GetParam().commandLine;
}

// Within double quotes a backslash escapes a quote or a backslash but stays before g; within
// single quotes it is plain text. Empty quotes still make a word. In the last quoted case the
// backslash takes the closing quote, so the quote stays open and the result is nullopt.
INSTANTIATE_TEST_SUITE_P(
    Table, SplitCommandLineTest,
    ::testing::Values(
        Case{"alarm", Words{"alarm"}}, Case{"  mail  -s\tdown  ", Words{"mail", "-s", "down"}},
        Case{"sh -c 'echo $HOME > f | x'", Words{"sh", "-c", "echo $HOME > f | x"}},
        Case{"a 'b\\c' \"d\\\"e\\\\f\\g\"", Words{"a", "b\\c", "d\"e\\f\\g"}},
        Case{"a\\ b c\\'d \\\\", Words{"a b", "c'd", "\\"}}, Case{"x'y'\"z\"w", Words{"xyzw"}},
        Case{"'' \"\" a", Words{"", "", "a"}}, Case{"*.txt ~ $X", Words{"*.txt", "~", "$X"}},
        Case{"a\"'b'\"c", Words{"a'b'c"}}, Case{"'\"'", Words{"\""}}, Case{"", std::nullopt},
        Case{" \t ", std::nullopt}, Case{"'open", std::nullopt}, Case{"a \"open", std::nullopt},
        Case{"\"a\\\"", std::nullopt}, Case{"trailing\\", std::nullopt}));

}  // namespace
}  // namespace lw::os::linux_os
