// The pool of the kernel's random bytes that the probe draws its payloads and identifiers from.
#include "os/linux/random_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

namespace lw::os::linux_os {
namespace {

using Payload = std::array<std::uint8_t, 16>;

// Every value handed out is another: over several refills of the pool, none is all zero and
// no two are alike (16 random bytes alike by chance: never, in practice).
TEST(RandomPoolTest, HandsOutFreshValuesAcrossRefills) {
  RandomPool pool;
  std::set<Payload> seen;
  for (int i = 0; i < 200; ++i) {  // 200 * 16 bytes: more than six pools of 512
    const Payload payload = pool.Take<Payload>();
    EXPECT_FALSE(std::all_of(payload.begin(), payload.end(), [](std::uint8_t b) { return b == 0; }))
        << "value " << i;
    EXPECT_TRUE(seen.insert(payload).second) << "value " << i << " came twice";
  }
  // Values of another size from the same pool differ too.
  std::set<std::uint64_t> numbers;
  for (int i = 0; i < 100; ++i) numbers.insert(pool.Take<std::uint64_t>());
  EXPECT_EQ(numbers.size(), 100u);
}

}  // namespace
}  // namespace lw::os::linux_os
