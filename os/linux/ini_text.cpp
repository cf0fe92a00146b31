// Linux only: finds a key's value in the text of an INI file.
#include "ini_text.h"

namespace lw::os::linux_os {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\n\f\v";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  bool inSection = false;
  std::size_t position = 0;
  while (position < text.size()) {
    // Any run of CR and LF ends a line. A plain loop: a settings file may be huge, and this
    // is the one pass over it per key.
    std::size_t end = position;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = Trim(text.substr(position, end - position));
    position = end;
    while (position < text.size() && (text[position] == '\r' || text[position] == '\n')) {
      ++position;
    }

    const std::size_t closing =
        (!line.empty() && line.front() == '[') ? line.rfind(']') : std::string_view::npos;
    if (closing != std::string_view::npos) {
      // Only the first section of that name is searched.
      if (inSection) return std::nullopt;
      inSection = SameName(Trim(line.substr(1, closing - 1)), section);
      continue;
    }
    if (!inSection) continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (SameName(Trim(line.substr(0, equals)), key)) {
      return Unquote(Trim(line.substr(equals + 1)));
    }
  }
  return std::nullopt;
}

std::string ProfileText(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  return std::string(value.substr(0, kMaxProfileTextLength));
}

}  // namespace lw::os::linux_os
