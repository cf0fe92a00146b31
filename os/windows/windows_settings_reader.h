// Windows only: GetModuleFileNameA and GetPrivateProfileStringA.
#pragma once

#include "../settings_reader.h"

namespace lw::os::windows {

class WindowsSettingsReader final : public SettingsReader {
 public:
  std::string_view DirectorySeparators() const override { return "\\:"; }
  std::optional<std::string> ExecutablePath() override;
  std::string ReadText(const std::string& path, const std::string& section, const std::string& key,
                       const std::string& defaultText) override;
};

}  // namespace lw::os::windows
