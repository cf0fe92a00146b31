// Text from a file, shown on standard error: its control characters escaped, so that bytes a
// file holds can never move a terminal's cursor or change its colours.
#pragma once

#include <string>
#include <string_view>

namespace lw {

// The text with each control character (below 0x20, and 0x7F) written as \xNN.
inline std::string PrintableText(std::string_view text) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xF];
  }
  return shown;
}

}  // namespace lw
