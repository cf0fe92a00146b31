// What the tests ask of Windows' service manager that Wine's sc does not offer: a control sent to
// a service, its status in numbers and its configuration. Usage: service_control NAME
// query|config|stop|paramchange. query prints "STATE WIN32_EXIT_CODE SERVICE_EXIT_CODE
// PROCESS_ID", config "START_TYPE COMMAND_LINE"; the exit status is 0 when the service manager
// took the request, else the system's error code.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) {
    std::fputs("usage: service_control NAME query|config|stop|paramchange\n", stderr);
    return 2;
  }
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
  if (manager == nullptr) return static_cast<int>(GetLastError());
  const SC_HANDLE service = OpenServiceW(
      manager, argv[1],
      SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG | SERVICE_STOP | SERVICE_PAUSE_CONTINUE);
  if (service == nullptr) return static_cast<int>(GetLastError());
  int status = 0;
  if (std::wcscmp(argv[2], L"query") == 0) {
    SERVICE_STATUS_PROCESS now{};
    DWORD needed = 0;
    if (QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&now),
                             sizeof now, &needed)) {
      std::printf("%lu %lu %lu %lu\n", now.dwCurrentState, now.dwWin32ExitCode,
                  now.dwServiceSpecificExitCode, now.dwProcessId);
    } else {
      status = static_cast<int>(GetLastError());
    }
  } else if (std::wcscmp(argv[2], L"config") == 0) {
    static BYTE buffer[8192];
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer);
    DWORD needed = 0;
    if (QueryServiceConfigW(service, config, sizeof buffer, &needed)) {
      std::printf("%lu %ls\n", config->dwStartType, config->lpBinaryPathName);
    } else {
      status = static_cast<int>(GetLastError());
    }
  } else {
    const DWORD control =
        std::wcscmp(argv[2], L"stop") == 0 ? SERVICE_CONTROL_STOP : SERVICE_CONTROL_PARAMCHANGE;
    SERVICE_STATUS after{};
    if (!ControlService(service, control, &after)) status = static_cast<int>(GetLastError());
  }
  CloseServiceHandle(service);
  CloseServiceHandle(manager);
  return status;
}
