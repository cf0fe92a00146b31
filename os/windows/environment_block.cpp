// Windows only: the environment block of a started program, the monitor's own with variables
// set over it.
#include "environment_block.h"

#include "common/ascii_case.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace lw::os::windows {

namespace {

char Upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The name of an entry. A leading "=" belongs to the name: "=C:=C:\dir" names "=C:".
std::string_view NameOf(std::string_view entry) {
  const std::size_t equals = entry.find('=', 1);
  return entry.substr(0, equals);
}

bool NameBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(Upper(x)) < static_cast<unsigned char>(Upper(y));
  });
}

}  // namespace

std::string EnvironmentBlock(const char* parent, const EnvironmentVariables& variables) {
  std::vector<std::string> entries;
  for (const char* entry = parent; entry != nullptr && *entry != '\0';
       entry += std::strlen(entry) + 1) {
    const std::string_view name = NameOf(entry);
    const bool replaced = std::any_of(
        variables.begin(), variables.end(),
        [&](const auto& variable) { return SameIgnoringAsciiCase(variable.first, name); });
    if (!replaced) entries.emplace_back(entry);
  }
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  std::stable_sort(entries.begin(), entries.end(), [](const std::string& a, const std::string& b) {
    return NameBefore(NameOf(a), NameOf(b));
  });

  std::string block;
  for (const std::string& entry : entries) {
    block += entry;
    block += '\0';
  }
  block += '\0';
  return block;
}

}  // namespace lw::os::windows
