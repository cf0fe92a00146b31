// The report written to standard error when an error ends the program.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "os/console.h"
#include "os/module.h"

namespace lw {

inline constexpr int kExitStatusOnError = 1;
// A start refused for its settings: EX_CONFIG, which service managers document as a
// configuration error, so that one stops instead of restarting it.
inline constexpr int kExitStatusOnSettingsError = 78;

// "Exception <class> in module <module> at <offset>." CR LF, the message with a final full
// stop CR LF, and an empty line.
std::string FormatErrorReport(std::string_view className, std::string_view moduleName,
                              std::uint32_t codeOffset, std::string_view message);

// Called inside a catch block: writes the report of the error being handled to standard error
// and returns the exit status for it: kExitStatusOnSettingsError for ESettingsError,
// kExitStatusOnError for every other.
int ReportEscapedError(os::Console& console, os::Module& module) noexcept;

}  // namespace lw
