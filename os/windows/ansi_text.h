// Windows only: text between the ANSI code page, which the program's own texts are in, and the
// UTF-16 of the wide calls.
#pragma once

#include <string>
#include <string_view>

namespace lw::os::windows {

std::wstring WideFromAnsi(std::string_view text);
std::string AnsiFromWide(std::wstring_view text);

}  // namespace lw::os::windows
