// ASCII letters without regard to case, as the settings file and the date pictures take them:
// no locale's rules, so that a name means the same on every machine.
#pragma once

#include <algorithm>
#include <string_view>

namespace lw {

constexpr char LowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

constexpr bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return LowerAscii(x) == LowerAscii(y);
         });
}

}  // namespace lw
