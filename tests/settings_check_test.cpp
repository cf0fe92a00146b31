/*
 * Pins EditDistance by a table of name pairs, each tried in both orders.
 */
#include "src/settings_check.h"

#include <gtest/gtest.h>

namespace lw {
namespace {

TEST(EditDistanceTest, CountsTheEditsBetweenTwoNamesWithoutRegardToCase) {
  // Two swapped neighbours cost two edits, not one: "hots" to "host" is 2, and so is "beeplenght"
  // to "beepLength", whose capital L costs nothing.
  const struct {
    const char* a;
    const char* b;
    std::size_t distance;
  } cases[] = {
      {"alertInterval", "alertInterval", 0},
      {"ALERTinterval", "alertInterval", 0},
      {"alertIntervall", "alertInterval", 1},
      {"alertInteval", "alertInterval", 1},
      {"hots", "host", 2},
      {"", "host", 4},
      {"beeplenght", "beepLength", 2},
      {"x", "", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " / " << c.b;
    EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace lw
