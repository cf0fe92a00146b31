#include "src/settings_keys.h"

#include <gtest/gtest.h>

#include "fakes.h"
#include "src/settings_loader.h"

namespace lw {
namespace {

using Origin = KeyDecision::Origin;

// What --check shows for a key must be what the start takes, for every key and every kind of
// text: both come from the one table.
TEST(SettingsKeysTest, TheCheckShowsWhatTheStartTakesForEveryKey) {
  const std::optional<std::string> texts[] = {std::nullopt, "",      "17",   "-3",        "0x10",
                                              "x",          "70000", " 42 ", "2147483648"};
  for (const SettingsKey& key : kSettingsKeys) {
    for (const std::optional<std::string>& text : texts) {
      test::FakeSettingsReader reader;
      if (text) reader.values[key.name] = *text;
      const WatchSettings started =
          LoadEverySetting(OpenSettingsFile(reader, std::string("/w/lapsewarden.conf")).get());
      const std::string taken =
          key.text != nullptr ? started.*key.text : std::to_string(started.*key.integer);
      EXPECT_EQ(DecideKey(key, text).value, taken) << key.name << " = " << text.value_or("(none)");
    }
  }
}

TEST(SettingsKeysTest, SaysWhyTheDefaultStands) {
  const SettingsKey& timeout = *FindSettingsKey("PROBETIMEOUT");  // case does not matter
  const SettingsKey& host = *FindSettingsKey("host");
  const struct {
    const SettingsKey& key;
    std::optional<std::string> text;
    std::string value;
    Origin origin;
  } cases[] = {
      {timeout, std::nullopt, "1000", Origin::kMissing},
      {timeout, "", "1000", Origin::kEmpty},
      {timeout, "soon", "1000", Origin::kNotANumber},
      {timeout, "0", "1000", Origin::kOutOfRange},
      {timeout, "60001", "1000", Origin::kOutOfRange},
      {timeout, "60000", "60000", Origin::kFile},
      {host, std::nullopt, "localhost", Origin::kMissing},
      {host, "", "", Origin::kFile},  // an empty text is a value
  };
  for (const auto& c : cases) {
    const KeyDecision decision = DecideKey(c.key, c.text);
    EXPECT_EQ(decision.value, c.value) << c.key.name << " " << c.text.value_or("(none)");
    EXPECT_EQ(decision.origin, c.origin) << c.key.name << " " << c.text.value_or("(none)");
  }
  EXPECT_EQ(FindSettingsKey("hostname"), nullptr);
}

}  // namespace
}  // namespace lw
