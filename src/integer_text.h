// Conversion of a settings text to a signed 32-bit integer, decimal or hexadecimal.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace lw {

// Leading spaces, at most one sign, an optional hexadecimal prefix ("$", "x", "X", "0x", "0X")
// and at least one digit, with nothing after the last digit. Nothing when the text has any
// other form or its value does not fit.
std::optional<std::int32_t> ParseInteger(std::string_view text);

}  // namespace lw
