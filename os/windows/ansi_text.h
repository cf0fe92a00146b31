// Windows only: text between the program's code page, which its own texts are in (UTF-8 by its
// manifest, else the ANSI code page), and the UTF-16 of the wide calls.
#pragma once

#include <string>
#include <string_view>

namespace lw::os::windows {

std::wstring WideFromAnsi(std::string_view text);
std::string AnsiFromWide(std::wstring_view text);

}  // namespace lw::os::windows
