// Every key of section "main" in one table, which the start's reading and --check both use:
// its name, the member of WatchSettings it sets, and for an integer the range outside which the
// default stands. A key's default is its member's initial value in WatchSettings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "watch_settings.h"

namespace lw {

// A default that no settings or state file can give, so that a missing key is told apart from
// any value: a value ends at its first NUL, and this one is \1.
inline constexpr char kMissingKey[] = "\x01";

// The range of probeTimeout, in milliseconds.
inline constexpr std::int32_t kMinProbeTimeout = 1;
inline constexpr std::int32_t kMaxProbeTimeout = 60000;
// How many probes the link's verdict may be taken over.
inline constexpr std::int32_t kMinLossWindow = 2;
inline constexpr std::int32_t kMaxLossWindow = 1000;

// One word a key of words takes, and the number it stands for.
struct KeyWord {
  const char* text;
  std::int32_t value;
};

inline constexpr KeyWord kIpVersionWords[] = {{"4", 4}, {"6", 6}};
inline constexpr KeyWord kJournalWords[] = {{"0", kJournalNever}, {"1", kJournalAlways}};

struct SettingsKey {
  const char* name;
  std::string WatchSettings::*text = nullptr;      // a text key's member
  std::int32_t WatchSettings::*integer = nullptr;  // an integer key's member, or a word key's
  std::int32_t minimum = INT32_MIN;
  std::int32_t maximum = INT32_MAX;
  // A word key's words: its member takes the number of the word the file gives, exactly as
  // written, and its default for any other text.
  std::span<const KeyWord> words = {};
};

// In the order --check shows them and the start reads them.
inline constexpr auto kSettingsKeys = std::to_array<SettingsKey>({
    {.name = "host", .text = &WatchSettings::host},
    {.name = "normalPingInterval", .integer = &WatchSettings::normalPingInterval},
    {.name = "failurePingInterval", .integer = &WatchSettings::failurePingInterval},
    {.name = "alertInterval", .integer = &WatchSettings::alertInterval},
    {.name = "beepLength", .integer = &WatchSettings::beepLength},
    {.name = "runProgram", .text = &WatchSettings::runProgram},
    {.name = "recoveryProgram", .text = &WatchSettings::recoveryProgram},
    {.name = "runProgramRepeat", .integer = &WatchSettings::runProgramRepeat},
    {.name = "metricsFile", .text = &WatchSettings::metricsFile},
    {.name = "ipVersion", .integer = &WatchSettings::ipVersion, .words = kIpVersionWords},
    {.name = "sourceAddress", .text = &WatchSettings::sourceAddress},
    {.name = "interface", .text = &WatchSettings::interfaceName},
    {.name = "probeTimeout",
     .integer = &WatchSettings::probeTimeout,
     .minimum = kMinProbeTimeout,
     .maximum = kMaxProbeTimeout},
    {.name = "stateFile", .text = &WatchSettings::stateFile},
    {.name = "journal", .integer = &WatchSettings::journal, .words = kJournalWords},
    {.name = "lossAlarmPercent",
     .integer = &WatchSettings::lossAlarmPercent,
     .minimum = 0,
     .maximum = 100},
    {.name = "latencyAlarm",
     .integer = &WatchSettings::latencyAlarm,
     .minimum = 0,
     .maximum = 60000},
    {.name = "lossWindow",
     .integer = &WatchSettings::lossWindow,
     .minimum = kMinLossWindow,
     .maximum = kMaxLossWindow},
    {.name = "degradedProgram", .text = &WatchSettings::degradedProgram},
    {.name = "recoveryHoldDown", .integer = &WatchSettings::recoveryHoldDown, .minimum = 0},
    {.name = "moreHosts", .text = &WatchSettings::moreHosts},
    {.name = "hostsNeeded", .integer = &WatchSettings::hostsNeeded, .minimum = 1},
});

// The key of that name, matched without regard to ASCII case as the reader matches names.
const SettingsKey* FindSettingsKey(std::string_view name);

// What the start makes of a key: the value it takes, and why when that is the default. text is
// the key's value in the file; nothing when the key is missing.
struct KeyDecision {
  std::string value;  // as --check shows it: a word key's text as written
  enum class Origin { kFile, kMissing, kEmpty, kNotANumber, kOutOfRange } origin;
  std::optional<std::int32_t> number;  // an integer key's value as read, when it is a number
  std::int32_t integer = 0;            // what an integer or word key's member takes
};
KeyDecision DecideKey(const SettingsKey& key, const std::optional<std::string>& text);

// Sets the key's member to what was decided.
void StoreKey(const SettingsKey& key, const KeyDecision& decision, WatchSettings& settings);

}  // namespace lw
