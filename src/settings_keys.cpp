/*
 * Turns the text a settings file gives for a key into the value its WatchSettings member takes. A
 * key is found in the table by name, DecideKey weighs its text by kind (text, word or integer) and
 * records where the value came from, and StoreKey writes the result. Deciding changes no settings,
 * so a report can use the same decision as a start.
 */
#include "settings_keys.h"

#include <algorithm>
#include <string_view>

#include "common/ascii_case.h"
#include "integer_text.h"

namespace lw {

namespace {

// Needs a key whose integer member is set; a text key has a null one.
std::int32_t DefaultNumber(const SettingsKey& key) {
  return WatchSettings{}.*key.integer;
}

// A word key: the text as written is shown; the member takes its word's number or the default.
KeyDecision DecideWord(const SettingsKey& key, const std::optional<std::string>& text) {
  using Origin = KeyDecision::Origin;
  if (!text) return {"", Origin::kMissing, std::nullopt, DefaultNumber(key)};
  const auto word = std::find_if(key.words.begin(), key.words.end(),
                                 [&](const KeyWord& w) { return *text == w.text; });
  // An unknown word still counts as from the file: "5" for ipVersion is shown as "5", while
  // integer takes the default.
  return {*text, Origin::kFile, std::nullopt,
          word == key.words.end() ? DefaultNumber(key) : word->value};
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
    // An empty text is taken as given and replaces the default.
    return {*text, Origin::kFile, std::nullopt};
  }
  // Must precede the number parsing, since word keys set integer too.
  if (!key.words.empty()) return DecideWord(key, text);
  const std::int32_t fallback = DefaultNumber(key);
  const std::string shown = std::to_string(fallback);
  if (!text) return {shown, Origin::kMissing, std::nullopt, fallback};
  const std::optional<std::int32_t> number = ParseInteger(*text);
  if (!number) {
    return {shown, text->empty() ? Origin::kEmpty : Origin::kNotANumber, number, fallback};
  }
  // Outside its range the default stands, as for a malformed number; --check says so.
  if (*number < key.minimum || *number > key.maximum) {
    // For probeTimeout, 70000 exceeds 60000: number keeps 70000, while value and integer carry the
    // default.
    return {shown, Origin::kOutOfRange, number, fallback};
  }
  return {std::to_string(*number), Origin::kFile, number, *number};
}

void StoreKey(const SettingsKey& key, const KeyDecision& decision, WatchSettings& settings) {
  if (key.text != nullptr) {
    settings.*key.text = decision.value;
  } else {
    settings.*key.integer = decision.integer;
  }
}

}  // namespace lw
