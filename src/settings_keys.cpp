#include "settings_keys.h"

#include <algorithm>
#include <string_view>

#include "common/ascii_case.h"
#include "integer_text.h"

namespace lw {

namespace {

std::int32_t DefaultNumber(const SettingsKey& key) {
  return WatchSettings{}.*key.integer;
}

}  // namespace

const SettingsKey* FindSettingsKey(std::string_view name) {
  const auto found =
      std::find_if(kSettingsKeys.begin(), kSettingsKeys.end(),
                   [&](const SettingsKey& key) { return SameIgnoringAsciiCase(name, key.name); });
  return found == kSettingsKeys.end() ? nullptr : &*found;
}

KeyDecision DecideKey(const SettingsKey& key, const std::optional<std::string>& text) {
  using Origin = KeyDecision::Origin;
  if (key.text != nullptr) {
    if (!text) return {WatchSettings{}.*key.text, Origin::kMissing, std::nullopt};
    return {*text, Origin::kFile, std::nullopt};
  }
  const std::string fallback = std::to_string(DefaultNumber(key));
  if (!text) return {fallback, Origin::kMissing, std::nullopt};
  const std::optional<std::int32_t> number = ParseInteger(*text);
  if (!number) return {fallback, text->empty() ? Origin::kEmpty : Origin::kNotANumber, number};
  if (*number < key.minimum || *number > key.maximum) {
    return {fallback, Origin::kOutOfRange, number};
  }
  return {std::to_string(*number), Origin::kFile, number};
}

std::string ReadingDefault(const SettingsKey& key, const WatchSettings& settings) {
  return key.text != nullptr ? settings.*key.text : std::string();
}

void ApplyKey(const SettingsKey& key, const std::string& text, WatchSettings& settings) {
  if (key.text != nullptr) {
    settings.*key.text = text;
    return;
  }
  // Outside its range the value stands, as for a malformed number; --check says so.
  const std::int32_t number = IntegerOrDefault(text, settings.*key.integer);
  if (number >= key.minimum && number <= key.maximum) settings.*key.integer = number;
}

}  // namespace lw
