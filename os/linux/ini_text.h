// Linux only: finds a key's value in the text of an INI file, by the rules of the Windows
// private-profile reader that this system's settings files come from.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "os/system_check.h"

namespace lw::os::linux_os {

inline constexpr std::size_t kMaxProfileTextLength = 2047;

// The value of key in the first section named section (both without regard to ASCII case), or
// nothing when there is no such key. The value is trimmed and loses one pair of outer quotes.
std::optional<std::string_view> FindIniValue(std::string_view text, std::string_view section,
                                             std::string_view key);

// The characters of a file that starts with a UTF-16 byte-order mark (little or big endian), as
// Notepad saves "Unicode"; nothing for any other file. An odd trailing byte is dropped, and a
// lone surrogate reads as U+FFFD.
std::optional<std::u32string> DecodeUtf16Text(std::string_view bytes);

// How the text lays out the section, in one pass: the key names of the first section named
// section with their line numbers, in the order written (a key line without "=" included); how
// many sections of that name the text holds; the names of the other sections, once each in the
// order first written; and the key lines outside the first section of that name (a second
// one's included: the reader takes only the first), with their line numbers.
SettingsLayout IniLayout(std::string_view text, std::string_view section);

// What a profile read copies into its buffer: up to the first NUL, at most
// kMaxProfileTextLength characters.
std::string ProfileText(std::string_view value);

}  // namespace lw::os::linux_os
