// POSIX only: the regional items from the environment's time locale (LC_ALL, LC_TIME, LANG).
#pragma once

#include <langinfo.h>
#include <locale.h>

#include <optional>

#include "../locale_items.h"
#include "langinfo_pictures.h"

namespace lw::os::posix {

class PosixLocaleItems final : public LocaleItems {
 public:
  // The environment's time locale, or the C locale when that cannot be loaded.
  PosixLocaleItems();
  // A named locale, or the C locale when that cannot be loaded.
  explicit PosixLocaleItems(const char* name);
  PosixLocaleItems(const PosixLocaleItems&) = delete;
  PosixLocaleItems& operator=(const PosixLocaleItems&) = delete;
  ~PosixLocaleItems() override;

  std::optional<std::string> Item(LocaleItem item) override;
  std::optional<std::string> MonthName(int month, bool abbreviated) override;
  std::optional<std::string> DayName(int dayOfWeek, bool abbreviated) override;

 private:
  std::string Text(nl_item item) const;

  locale_t locale_;
  std::optional<HourStyle> hourStyle_;
};

}  // namespace lw::os::posix
