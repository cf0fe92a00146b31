// Windows only: standard error in the OEM code page and code offsets within the executable.
#include "windows_console.h"

#include <windows.h>

#include <cstdint>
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

std::uint32_t WindowsConsole::CodeOffset(const void* address) {
  HMODULE module = nullptr;
  if (address == nullptr || !GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                                    GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                                static_cast<LPCSTR>(address), &module)) {
    return 0;
  }
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    reinterpret_cast<std::uintptr_t>(module));
}

}  // namespace lw::os::windows
