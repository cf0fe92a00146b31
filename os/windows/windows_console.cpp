// Windows only: standard output and error in the OEM code page.
#include "windows_console.h"

#include <windows.h>

#include <string>

#include "service_control.h"

namespace lw::os::windows {

namespace {

void WriteConverted(DWORD stream, std::string_view text) {
  std::string oem(text);
  CharToOemA(oem.c_str(), oem.data());  // converts in place; the length stays
  const HANDLE handle = GetStdHandle(stream);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  std::string_view rest(oem);
  while (!rest.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, rest.data(), static_cast<DWORD>(rest.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    rest.remove_prefix(written);
  }
}

}  // namespace

void WindowsConsole::WriteError(std::string_view text) {
  WriteConverted(STD_ERROR_HANDLE, text);
  // A service has no console: what it says there goes to the Application log as well.
  ServiceControl& service = ServiceControl::Instance();
  if (service.Active()) {
    if (text.ends_with('\n')) text.remove_suffix(1);
    service.LogEvent(1, ServiceControl::kMessageEvent, text);
  }
}

void WindowsConsole::WriteOutput(std::string_view text) {
  WriteConverted(STD_OUTPUT_HANDLE, text);
}

}  // namespace lw::os::windows
