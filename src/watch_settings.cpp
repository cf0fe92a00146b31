/*
 * Turns the settings' host and blank-separated moreHosts into one ordered target list, and holds
 * the settings' special members.
 */
#include "watch_settings.h"

#include <algorithm>
#include <string_view>

namespace lw {

WatchSettings::WatchSettings() = default;
WatchSettings::WatchSettings(const WatchSettings&) = default;
WatchSettings::WatchSettings(WatchSettings&&) noexcept = default;
WatchSettings& WatchSettings::operator=(const WatchSettings&) = default;
WatchSettings& WatchSettings::operator=(WatchSettings&&) noexcept = default;
WatchSettings::~WatchSettings() = default;

std::vector<std::string> WatchSettings::Targets() const {
  // host goes in unchecked, so the list is never empty; repeated names stay.
  std::vector<std::string> targets{host};
  constexpr std::string_view kBlanks = " \t";
  const std::string_view more = moreHosts;
  for (std::size_t at = more.find_first_not_of(kBlanks); at != std::string_view::npos;) {
    // The last word has no blank after it: npos becomes the size, and the next search ends the
    // loop.
    const std::size_t end = std::min(more.find_first_of(kBlanks, at), more.size());
    targets.emplace_back(more.substr(at, end - at));
    at = more.find_first_not_of(kBlanks, end);
  }
  return targets;
}

}  // namespace lw
