// The integer conversion of settings values, checked against the standard library's decimal
// conversion for plain decimal texts.
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/integer_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = lw::ParseInteger(text);
  // Digits with at most one minus, in front: "-12" is compared, while "1-2", "+5" and the empty
  // text are parsed but not judged.
  const bool plainDecimal = !text.empty() &&
                            text.find_first_not_of("0123456789-") == std::string_view::npos &&
                            text.find('-', 1) == std::string_view::npos && text != "-";
  if (plainDecimal) {
    std::int32_t expected = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), expected);
    // The whole text must be used and fit 32 bits: "2147483648" is out of range, so ParseInteger
    // must give nothing for it.
    const bool valid = result.ec == std::errc() && result.ptr == text.data() + text.size();
    // The value is read only once both conversions agree that there is one.
    if (valid != parsed.has_value() || (valid && expected != *parsed)) __builtin_trap();
  }
  return 0;
}
