/*
 * Compares the two ways a key's text becomes a value: DecideKey, which also says where the value
 * came from, and LoadSettings, which fills the WatchSettings of a start. The first test walks
 * kSettingsKeys, so a key added to the table is covered without a change here. The others pin the
 * reasons for a default and the keys that take fixed words.
 */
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
      // No text means no entry at all, since missing and empty differ: a missing host gives
      // "localhost", an empty one stays empty.
      if (text) reader.values[key.name] = *text;
      const WatchSettings started =
          LoadSettings(OpenSettingsFile(reader, std::string("/w/lapsewarden.conf")).get());
      const KeyDecision decision = DecideKey(key, text);
      // A key points to its member of WatchSettings through text or, when that is null, through
      // integer.
      if (key.text != nullptr) {
        EXPECT_EQ(decision.value, started.*key.text) << key.name << " = " << text.value_or("-");
      } else {
        EXPECT_EQ(decision.integer, started.*key.integer)
            << key.name << " = " << text.value_or("-");
      }
      // The value shown is the number taken, in decimal, whatever the file's text looked like.
      // Keys with words are left out of this comparison.
      if (key.text == nullptr && key.words.empty()) {
        EXPECT_EQ(decision.value, std::to_string(started.*key.integer)) << key.name;
      }
    }
  }
}

TEST(SettingsKeysTest, SaysWhyTheDefaultStands) {
  const SettingsKey& timeout = *FindSettingsKey("PROBETIMEOUT");  // case does not matter
  const SettingsKey& host = *FindSettingsKey("host");
  // A number out of range gives the default and is not cut to the nearest bound: 60000 is taken,
  // but 60001 gives 1000, not 60000.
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
  // A name that merely begins with a key's name is no match, and the answer is null, so the result
  // may be dereferenced only for names in the table.
  EXPECT_EQ(FindSettingsKey("hostname"), nullptr);
}

// ipVersion and journal are decided once, at load: only their words exactly as written choose.
TEST(SettingsKeysTest, WordKeysTakeOnlyTheirWords) {
  const struct {
    const char* key;
    std::optional<std::string> text;
    std::int32_t taken;
  } cases[] = {
      {"ipVersion", "4", 4},
      {"ipVersion", "6", 6},
      {"ipVersion", std::nullopt, kAnyIpVersion},
      {"ipVersion", "", kAnyIpVersion},
      {"ipVersion", "0x4", kAnyIpVersion},
      {"ipVersion", "46", kAnyIpVersion},
      {"ipVersion", "v6", kAnyIpVersion},
      {"ipVersion", " 4", kAnyIpVersion},
      {"journal", "0", kJournalNever},
      {"journal", "1", kJournalAlways},
      {"journal", std::nullopt, kJournalAsServiceManagerSays},
      {"journal", "yes", kJournalAsServiceManagerSays},
      {"journal", "01", kJournalAsServiceManagerSays},
  };
  for (const auto& c : cases) {
    test::FakeSettingsReader reader;
    if (c.text) reader.values[c.key] = *c.text;
    const WatchSettings started =
        LoadSettings(OpenSettingsFile(reader, std::string("/w/lapsewarden.conf")).get());
    // Both word keys keep their choice as an integer, so a key added to these cases needs a
    // non-null integer member.
    EXPECT_EQ(started.*FindSettingsKey(c.key)->integer, c.taken)
        << c.key << " = " << c.text.value_or("(none)");
  }
}

}  // namespace
}  // namespace lw
