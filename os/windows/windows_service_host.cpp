// Windows only: StartServiceCtrlDispatcherW, RegisterServiceCtrlHandlerExW and the service's
// folder under the ProgramData known folder (SHGetKnownFolderPath: under Wine %ProgramData%
// names another folder than the one the system itself uses).
#include "windows_service_host.h"

#include <windows.h>
// clang-format off
#include <knownfolders.h>
#include <shlobj.h>
// clang-format on

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "service_control.h"
#include "system_error_text.h"

namespace lw::os::windows {

namespace {

// Long enough for the settings, the host's lookup and the first probe before RUNNING; a stop
// waits at most for the longest probe (probeTimeout's 60 s) and the cycle's lines.
constexpr DWORD kStartWaitHint = 30000;
constexpr DWORD kStopWaitHint = 65000;
// The Application log's IDs of the service's own events; the watch's are the core's.
constexpr std::uint32_t kStopEvent = 8;
constexpr std::uint32_t kFailedEvent = 10;

const std::function<int()>* work = nullptr;
int workStatus = 1;

DWORD WINAPI OnControl(DWORD control, DWORD /*type*/, void* /*data*/, void* /*context*/) {
  ServiceControl& service = ServiceControl::Instance();
  switch (control) {
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
    case SERVICE_CONTROL_PRESHUTDOWN:
      service.Report(SERVICE_STOP_PENDING, 0, kStopWaitHint);
      service.AskStop();
      return NO_ERROR;
    case SERVICE_CONTROL_PARAMCHANGE:
      service.AskReload();
      return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
      return NO_ERROR;
    default:
      return ERROR_CALL_NOT_IMPLEMENTED;
  }
}

// The service's own folder, made when missing; nothing when it cannot be had.
std::optional<std::wstring> ServiceFolder(const std::wstring& name) {
  wchar_t* found = nullptr;
  if (SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_CREATE, nullptr, &found) != S_OK) {
    CoTaskMemFree(found);
    return std::nullopt;
  }
  const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> programData(found, &CoTaskMemFree);
  std::wstring folder = std::wstring(programData.get()) + L"\\lapsewarden";
  std::vector<std::wstring> levels{folder};
  constexpr std::wstring_view kPrefix = L"lapsewarden-";
  if (CompareStringOrdinal(name.c_str(), -1, L"lapsewarden", -1, TRUE) != CSTR_EQUAL) {
    const bool prefixed =
        name.size() > kPrefix.size() &&
        CompareStringOrdinal(name.c_str(), static_cast<int>(kPrefix.size()), kPrefix.data(),
                             static_cast<int>(kPrefix.size()), TRUE) == CSTR_EQUAL;
    folder += L"\\" + (prefixed ? name.substr(kPrefix.size()) : name);
    levels.push_back(folder);
  }
  for (const std::wstring& level : levels) {
    if (!CreateDirectoryW(level.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
      return std::nullopt;
    }
  }
  return folder;
}

void WINAPI ServiceMain(DWORD count, wchar_t** arguments) {
  const std::wstring name = count > 0 && arguments[0] != nullptr ? arguments[0] : L"lapsewarden";
  const SERVICE_STATUS_HANDLE handle =
      RegisterServiceCtrlHandlerExW(name.c_str(), OnControl, nullptr);
  if (handle == nullptr) return;
  ServiceControl& service = ServiceControl::Instance();
  service.Activate(handle, name);
  service.Report(SERVICE_START_PENDING, 0, kStartWaitHint);
  // Never the service manager's working directory (the system folder): the log and the state
  // file would land among the system's files, and two services would share them.
  const std::optional<std::wstring> folder = ServiceFolder(name);
  if (!folder || !SetCurrentDirectoryW(folder->c_str())) {
    workStatus = 73;  // EX_CANTCREAT: no folder of its own to write in
  } else {
    workStatus = (*work)();
  }
  if (workStatus == 0) {
    service.LogEvent(0, kStopEvent, "Stopped, as the service manager asked");
  } else {
    service.LogEvent(2, kFailedEvent,
                     "Stopped with exit status " + std::to_string(workStatus) +
                         (workStatus == 78   ? ": its settings are refused"
                          : workStatus == 73 ? ": it has no folder of its own under ProgramData"
                                             : ": an error ended it"));
  }
  service.Report(SERVICE_STOPPED, static_cast<std::uint32_t>(workStatus));
}

// Whether the service manager started this process as a service: one of the services it runs
// has this process. Asked first, since the dispatcher of a process nobody started as a service
// may wait before it fails.
bool StartedAsService() {
  const SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  if (manager == nullptr) return false;
  DWORD needed = 0;
  DWORD count = 0;
  DWORD resume = 0;
  std::vector<BYTE> buffer(64 * 1024);
  bool found = false;
  for (int round = 0; round < 64 && !found; ++round) {
    const BOOL done = EnumServicesStatusExW(
        manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE, buffer.data(),
        static_cast<DWORD>(buffer.size()), &needed, &count, &resume, nullptr);
    if (!done && GetLastError() != ERROR_MORE_DATA) break;
    const auto* services = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
    for (DWORD i = 0; i < count && !found; ++i) {
      found = services[i].ServiceStatusProcess.dwProcessId == GetCurrentProcessId();
    }
    if (done) break;
    if (needed > buffer.size()) buffer.resize(needed);
  }
  CloseServiceHandle(manager);
  return found;
}

}  // namespace

std::optional<int> WindowsServiceHost::RunAsService(const std::function<int()>& serviceWork,
                                                    std::string& problem) {
  if (!StartedAsService()) {
    problem =
        "no service of the service manager runs as this process (it gives --service to the "
        "service it starts; at a console, start the program without it)";
    return std::nullopt;
  }
  work = &serviceWork;
  SERVICE_TABLE_ENTRYW table[] = {{const_cast<wchar_t*>(L""), ServiceMain}, {nullptr, nullptr}};
  if (!StartServiceCtrlDispatcherW(table)) {
    problem = "the service manager cannot be reached: " + SystemErrorText(GetLastError());
    return std::nullopt;
  }
  return workStatus;
}

}  // namespace lw::os::windows
