// Linux only: the environment of a started program, the monitor's own with variables set over it.
#include "child_environment.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace lw::os::linux_os {

namespace {

// The service manager's variables are the watchdog's alone: a notify-aware program that got
// them could keep a hung watchdog alive, or speak for it.
constexpr std::string_view kServiceManagerVariables[] = {"NOTIFY_SOCKET", "WATCHDOG_USEC",
                                                         "WATCHDOG_PID"};

}  // namespace

std::vector<std::string> ChildEnvironment(const char* const* parent,
                                          const EnvironmentVariables& variables) {
  std::vector<std::string> entries;
  for (const char* const* entry = parent; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    const bool replaced = std::any_of(variables.begin(), variables.end(),
                                      [&](const auto& variable) { return variable.first == name; });
    const bool managers =
        std::find(std::begin(kServiceManagerVariables), std::end(kServiceManagerVariables), name) !=
        std::end(kServiceManagerVariables);
    if (!replaced && !managers) entries.emplace_back(text);
  }
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

}  // namespace lw::os::linux_os
