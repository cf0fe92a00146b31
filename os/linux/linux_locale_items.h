// Linux only: the regional items from the environment's time locale (LC_ALL, LC_TIME, LANG).
#pragma once

#include <langinfo.h>
#include <locale.h>

#include <optional>

#include "langinfo_pictures.h"
#include "os/locale_items.h"

namespace lw::os::linux_os {

class LinuxLocaleItems final : public LocaleItems {
 public:
  // The environment's time locale, or the C locale when that cannot be loaded.
  LinuxLocaleItems();
  // A named locale, or the C locale when that cannot be loaded.
  explicit LinuxLocaleItems(const char* name);
  LinuxLocaleItems(const LinuxLocaleItems&) = delete;
  LinuxLocaleItems& operator=(const LinuxLocaleItems&) = delete;
  ~LinuxLocaleItems() override;

  std::optional<std::string> Item(LocaleItem item) override;
  std::optional<std::string> MonthName(int month, bool abbreviated) override;
  std::optional<std::string> DayName(int dayOfWeek, bool abbreviated) override;

 private:
  std::string Text(nl_item item) const;

  locale_t locale_;
  std::optional<HourStyle> hourStyle_;
  std::optional<std::string> datePicture_;
  std::optional<char> dateSeparator_;
};

}  // namespace lw::os::linux_os
