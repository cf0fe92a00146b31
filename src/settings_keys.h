// Every key of section "main" in one table, which the start's reading and --check both use:
// its name, the member of WatchSettings it sets, and for an integer the range outside which the
// default stands. A key's default is its member's initial value in WatchSettings.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "watch_settings.h"

namespace lw {

// A default that no settings or state file can give, so that a missing key is told apart from
// any value: a value ends at its first NUL, and this one is \1.
inline constexpr char kMissingKey[] = "\x01";

// The range of probeTimeout, in milliseconds.
inline constexpr std::int32_t kMinProbeTimeout = 1;
inline constexpr std::int32_t kMaxProbeTimeout = 60000;

// Which reading takes a key: the six keys the watchdog always had, then the optional ones of
// the alarm's actions, of what the watchdog tells other programs, and of the probe.
enum class KeyGroup { kWatch, kAlarm, kReporting, kProbe };

struct SettingsKey {
  const char* name;
  KeyGroup group;
  std::string WatchSettings::*text = nullptr;      // a text key's member
  std::int32_t WatchSettings::*integer = nullptr;  // an integer key's member
  std::int32_t minimum = INT32_MIN;
  std::int32_t maximum = INT32_MAX;
};

// In the order --check shows them; each group's keys are read in this order too.
inline constexpr auto kSettingsKeys = std::to_array<SettingsKey>({
    {"host", KeyGroup::kWatch, &WatchSettings::host},
    {"normalPingInterval", KeyGroup::kWatch, nullptr, &WatchSettings::normalPingInterval},
    {"failurePingInterval", KeyGroup::kWatch, nullptr, &WatchSettings::failurePingInterval},
    {"alertInterval", KeyGroup::kWatch, nullptr, &WatchSettings::alertInterval},
    {"beepLength", KeyGroup::kWatch, nullptr, &WatchSettings::beepLength},
    {"runProgram", KeyGroup::kWatch, &WatchSettings::runProgram},
    {"recoveryProgram", KeyGroup::kAlarm, &WatchSettings::recoveryProgram},
    {"runProgramRepeat", KeyGroup::kAlarm, nullptr, &WatchSettings::runProgramRepeat},
    {"metricsFile", KeyGroup::kReporting, &WatchSettings::metricsFile},
    {"ipVersion", KeyGroup::kProbe, &WatchSettings::ipVersion},
    {"sourceAddress", KeyGroup::kProbe, &WatchSettings::sourceAddress},
    {"interface", KeyGroup::kProbe, &WatchSettings::interfaceName},
    {"probeTimeout", KeyGroup::kProbe, nullptr, &WatchSettings::probeTimeout, kMinProbeTimeout,
     kMaxProbeTimeout},
    {"stateFile", KeyGroup::kReporting, &WatchSettings::stateFile},
    {"journal", KeyGroup::kReporting, &WatchSettings::journal},
});

// The key of that name, matched without regard to ASCII case as the reader matches names.
const SettingsKey* FindSettingsKey(std::string_view name);

// What the start makes of a key: the value it takes, and why when that is the default. text is
// the key's value in the file; nothing when the key is missing.
struct KeyDecision {
  std::string value;  // as --check shows it
  enum class Origin { kFile, kMissing, kEmpty, kNotANumber, kOutOfRange } origin;
  std::optional<std::int32_t> number;  // an integer key's value as read, when it is a number
};
KeyDecision DecideKey(const SettingsKey& key, const std::optional<std::string>& text);

// What the reader is asked to give for a missing key: a text key's present value; "" for an
// integer key, whose conversion then keeps its present value.
std::string ReadingDefault(const SettingsKey& key, const WatchSettings& settings);

// Sets the key's member from the text the reader gave; a malformed or out-of-range number
// leaves it as it is.
void ApplyKey(const SettingsKey& key, const std::string& text, WatchSettings& settings);

}  // namespace lw
