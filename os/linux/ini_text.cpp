// Linux only: finds a key's value in the text of an INI file.
#include "ini_text.h"

#include <algorithm>
#include <utility>

#include "common/ascii_case.h"

namespace lw::os::linux_os {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Ctrl-Z, the DOS end-of-file mark, counts as a blank, as in the Windows reader.
constexpr std::string_view kBlanks = " \t\r\n\f\v\x1A";

std::string_view Trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// The platform's reader takes a name as a C string: it ends at its first NUL.
std::string_view BeforeNul(std::string_view text) {
  return text.substr(0, text.find('\0'));
}

// One pair of outer quotes removed from what stands before the value's first NUL, as the
// platform's reader sees the value (a profile read drops the NUL and what follows it anyway).
std::string_view Unquote(std::string_view value) {
  const std::string_view head = BeforeNul(value);
  if (head.size() >= 2 && (head.front() == '"' || head.front() == '\'') &&
      head.back() == head.front()) {
    return head.substr(1, head.size() - 2);
  }
  return value;
}

}  // namespace

namespace {

// Calls visit(line, sectionName, number) for every trimmed line of text; sectionName is the
// name of a section header line, or nothing for any other line; number counts lines from 1, a
// CR LF, a lone LF or a lone CR ending one. visit returns false to stop.
template <typename Visit>
void ForEachLine(std::string_view text, Visit visit) {
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    text.remove_prefix(kByteOrderMark.size());
  }
  std::size_t position = 0;
  int number = 1;
  while (position < text.size()) {
    // Any run of CR and LF ends a line. A plain loop: a settings file may be huge, and this
    // is the one pass over it per key.
    std::size_t end = position;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    const std::string_view line = Trim(text.substr(position, end - position));
    const int lineNumber = number;
    position = end;
    while (position < text.size() && (text[position] == '\r' || text[position] == '\n')) {
      const bool crlf =
          text[position] == '\r' && position + 1 < text.size() && text[position + 1] == '\n';
      position += crlf ? 2 : 1;
      ++number;
    }
    const std::size_t closing =
        (!line.empty() && line.front() == '[') ? line.rfind(']') : std::string_view::npos;
    std::optional<std::string_view> sectionName;
    if (closing != std::string_view::npos) {
      sectionName = BeforeNul(Trim(line.substr(1, closing - 1)));
    }
    if (!visit(line, sectionName, lineNumber)) return;
  }
}

}  // namespace

std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key) {
  bool inSection = false;
  std::optional<std::string_view> value;
  ForEachLine(text, [&](std::string_view line, std::optional<std::string_view> sectionName, int) {
    if (sectionName) {
      // Only the first section of that name is searched.
      if (inSection) return false;
      inSection = SameIgnoringAsciiCase(*sectionName, section);
      return true;
    }
    if (!inSection) return true;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      // A key without "=" is that key without a value: found first, so that a later line
      // of the same key is not used, and the default stands.
      return !SameIgnoringAsciiCase(BeforeNul(line), key);
    }
    if (SameIgnoringAsciiCase(BeforeNul(Trim(line.substr(0, equals))), key)) {
      value = Unquote(Trim(line.substr(equals + 1)));
      return false;
    }
    return true;
  });
  return value;
}

SettingsLayout IniLayout(std::string_view text, std::string_view section) {
  SettingsLayout layout;
  bool inFirst = false;  // within the first section of that name
  bool seen = false;     // that section began
  ForEachLine(text,
              [&](std::string_view line, std::optional<std::string_view> sectionName, int number) {
                if (sectionName) {
                  const bool named = SameIgnoringAsciiCase(*sectionName, section);
                  if (named) {
                    ++layout.sectionCount;
                  } else if (std::none_of(layout.otherSections.begin(), layout.otherSections.end(),
                                          [&](const std::string& other) {
                                            return SameIgnoringAsciiCase(other, *sectionName);
                                          })) {
                    layout.otherSections.emplace_back(*sectionName);
                  }
                  inFirst = !seen && named;
                  seen = seen || inFirst;
                } else if (!line.empty()) {
                  // A key line without "=" names a key too.
                  KeyLine key{std::string(BeforeNul(Trim(line.substr(0, line.find('='))))), number};
                  (inFirst ? layout.keys : layout.keysOutside).push_back(std::move(key));
                }
                return true;
              });
  return layout;
}

std::optional<std::u32string> DecodeUtf16Text(std::string_view bytes) {
  bool bigEndian;
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    bigEndian = false;
  } else if (bytes.substr(0, 2) == "\xFE\xFF") {
    bigEndian = true;
  } else {
    return std::nullopt;
  }
  std::u32string text;
  text.reserve(bytes.size() / 2);
  const auto unit = [&](std::size_t at) {
    const auto first = static_cast<unsigned char>(bytes[at]);
    const auto second = static_cast<unsigned char>(bytes[at + 1]);
    return static_cast<char32_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  };
  // An odd trailing byte is dropped; a surrogate without its partner is no character.
  for (std::size_t at = 2; at + 1 < bytes.size(); at += 2) {
    const char32_t high = unit(at);
    if (high >= 0xD800 && high <= 0xDBFF && at + 3 < bytes.size()) {
      const char32_t low = unit(at + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        text += 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
        at += 2;
        continue;
      }
    }
    text += (high >= 0xD800 && high <= 0xDFFF) ? char32_t{0xFFFD} : high;
  }
  return text;
}

std::string ProfileText(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  return std::string(value.substr(0, kMaxProfileTextLength));
}

}  // namespace lw::os::linux_os
