// Windows only: standard error in the OEM code page.
#include "windows_console.h"

#include <windows.h>

#include <string>

namespace lw::os::windows {

void WindowsConsole::WriteError(std::string_view text) {
  std::string oem(text);
  CharToOemA(oem.c_str(), oem.data());  // converts in place; the length stays
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  std::string_view rest(oem);
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(error, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

}  // namespace lw::os::windows
