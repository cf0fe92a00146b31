// Windows only: the regional settings of the thread's locale through GetLocaleInfoA.
#pragma once

#include "os/locale_items.h"

namespace lw::os::windows {

class WindowsLocaleItems final : public LocaleItems {
 public:
  std::optional<std::string> Item(LocaleItem item) override;
  std::optional<std::string> MonthName(int month, bool abbreviated) override;
  std::optional<std::string> DayName(int dayOfWeek, bool abbreviated) override;
};

}  // namespace lw::os::windows
