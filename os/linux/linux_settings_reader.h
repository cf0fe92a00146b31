// POSIX only: the executable's path from /proc/self/exe and INI texts read from the file.
#pragma once

#include "../settings_reader.h"

namespace lw::os::posix {

class PosixSettingsReader final : public SettingsReader {
 public:
  std::string_view DirectorySeparators() const override { return "/"; }
  std::optional<std::string> ExecutablePath() override;
  std::string ReadText(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& defaultText) override;
};

}  // namespace lw::os::posix
