// Windows only: CreateProcessA in a new console with the window shown as asked.
#include "windows_process_start.h"

#include <windows.h>

#include <vector>

namespace lw::os::windows {

bool WindowsProcessStart::StartProcess(const std::string& commandLine, std::uint16_t showMode) {
  // CreateProcessA may write into the command line it is given: it gets a copy of its own.
  std::vector<char> writable(commandLine.begin(), commandLine.end());
  writable.push_back('\0');
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showMode;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, writable.data(), nullptr, nullptr, FALSE,
                      CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup,
                      &process)) {
    return false;
  }
  // Nothing of the process is kept.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

}  // namespace lw::os::windows
