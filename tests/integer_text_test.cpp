/*
 * Runs a table of texts through ParseInteger and puts a default in place of an empty result, so
 * one expected number per case covers both conversion and refusal.
 */
#include "src/integer_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace lw {
namespace {

// No accepted text in the table converts to 777, so a result of D can only mean a refusal.
constexpr std::int32_t D = 777;  // the key's default

struct Case {
  std::string text;
  std::int32_t expected;
};

class IntegerTextTest : public ::testing::TestWithParam<Case> {};

TEST_P(IntegerTextTest, ConvertsOrFallsBack) {
  EXPECT_EQ(ParseInteger(GetParam().text).value_or(D), GetParam().expected)
      << "text: '" << GetParam().text << "'";
}

// Decimal texts must fit 32 signed bits, while hex digits give the bit pattern: $FFFFFFFF is -1
// and its negation 1, and $80000000 is the minimum, which negates to itself. Leading zeros do not
// count towards the width. The minimum is written -2147483647 - 1 because the literal 2147483648
// does not fit an int.
INSTANTIATE_TEST_SUITE_P(
    Table, IntegerTextTest,
    ::testing::Values(Case{"", D}, Case{"1000", 1000}, Case{"+1000", 1000}, Case{"   1000", 1000},
                      Case{"0001000", 1000}, Case{"-1000", -1000}, Case{"0", 0}, Case{"-0", 0},
                      Case{"00", 0}, Case{"1000 ", D}, Case{"1000ms", D}, Case{"1.5", D},
                      Case{"1e3", D}, Case{"abc", D}, Case{"+", D}, Case{"-", D}, Case{"--5", D},
                      Case{"+-5", D}, Case{"- 5", D}, Case{"+ 5", D}, Case{"\t5", D},
                      Case{"2147483647", 2147483647}, Case{"2147483648", D}, Case{"4294967296", D},
                      Case{"-2147483648", -2147483647 - 1}, Case{"-2147483649", D},
                      Case{"99999999999999999999999", D}, Case{"$3E8", 1000}, Case{"0x3E8", 1000},
                      Case{"0X3e8", 1000}, Case{"x3E8", 1000}, Case{"X3e8", 1000},
                      Case{"-$3E8", -1000}, Case{"-0x3E8", -1000}, Case{"+$3E8", 1000},
                      Case{"  $10", 16}, Case{"$FFFFFFFF", -1}, Case{"-$FFFFFFFF", 1},
                      Case{"$80000000", -2147483647 - 1}, Case{"-$80000000", -2147483647 - 1},
                      Case{"$000000000FF", 255}, Case{"$FFFFFFFFF", D}, Case{"$", D}, Case{"0x", D},
                      Case{"$G", D}, Case{"$-5", D}, Case{"00x10", D}, Case{"$1 ", D},
                      Case{"0x1g", D}, Case{std::string("5\0", 2), D}));

}  // namespace
}  // namespace lw
