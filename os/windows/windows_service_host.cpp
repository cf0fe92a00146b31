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

#include "ansi_text.h"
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

// A service manager's handle, closed on every path.
class ServiceHandle {
 public:
  explicit ServiceHandle(SC_HANDLE handle) : handle_(handle) {}
  ServiceHandle(const ServiceHandle&) = delete;
  ServiceHandle& operator=(const ServiceHandle&) = delete;
  ~ServiceHandle() {
    if (handle_ != nullptr) CloseServiceHandle(handle_);
  }
  SC_HANDLE get() const { return handle_; }

 private:
  SC_HANDLE handle_;
};

const std::wstring kEventSources = L"SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\";

ServiceHost::Outcome Failed(const std::string& what, const std::string& name) {
  const DWORD error = GetLastError();  // before anything else can set it
  return {false, "the service " + name + " cannot be " + what + ": " + SystemErrorText(error)};
}

}  // namespace

ServiceHost::Outcome WindowsServiceHost::Install(const std::string& name,
                                                 const std::optional<std::string>& settingsFile) {
  constexpr DWORD kLongestPath = 32768;  // the longest a path of the wide calls may be
  std::wstring program(kLongestPath, L'\0');
  const DWORD length = GetModuleFileNameW(nullptr, program.data(), kLongestPath);
  if (length == 0 || length >= kLongestPath) return Failed("installed", name);
  program.resize(length);
  std::wstring command = L"\"" + program + L"\" --service";
  if (settingsFile) {
    std::wstring full(kLongestPath, L'\0');
    const DWORD fullLength =
        GetFullPathNameW(WideFromAnsi(*settingsFile).c_str(), kLongestPath, full.data(), nullptr);
    if (fullLength == 0 || fullLength >= kLongestPath) return Failed("installed", name);
    full.resize(fullLength);
    command += L" --settings \"" + full + L"\"";
  }
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE));
  if (manager.get() == nullptr) return Failed("installed", name);
  const std::wstring wideName = WideFromAnsi(name);
  const ServiceHandle service(
      CreateServiceW(manager.get(), wideName.c_str(), wideName.c_str(), SERVICE_ALL_ACCESS,
                     SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                     command.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
  if (service.get() == nullptr) return Failed("installed", name);
  std::wstring about =
      L"Watches whether a network host answers ping, and raises the alarm when it "
      L"does not (lapsewarden).";
  SERVICE_DESCRIPTIONW description{about.data()};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_DESCRIPTION, &description);
  SC_ACTION actions[] = {
      {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 5000}, {SC_ACTION_RESTART, 60000}};
  SERVICE_FAILURE_ACTIONSW failure{};
  failure.dwResetPeriod = 24 * 60 * 60;
  failure.cActions = 3;
  failure.lpsaActions = actions;
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS, &failure);
  SERVICE_FAILURE_ACTIONS_FLAG onError{TRUE};
  ChangeServiceConfig2W(service.get(), SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &onError);
  HKEY source = nullptr;
  if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kEventSources + wideName).c_str(), 0, nullptr, 0,
                      KEY_SET_VALUE, nullptr, &source, nullptr) == ERROR_SUCCESS) {
    const std::wstring messages = L"%SystemRoot%\\System32\\EventCreate.exe";
    RegSetValueExW(source, L"EventMessageFile", 0, REG_EXPAND_SZ,
                   reinterpret_cast<const BYTE*>(messages.c_str()),
                   static_cast<DWORD>((messages.size() + 1) * sizeof(wchar_t)));
    const DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    RegSetValueExW(source, L"TypesSupported", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&types),
                   sizeof types);
    RegCloseKey(source);
  }
  return {true, "the service " + name + " is installed, started automatically: " +
                    AnsiFromWide(command) + "; start it now with: sc start " + name};
}

ServiceHost::Outcome WindowsServiceHost::Remove(const std::string& name) {
  const ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (manager.get() == nullptr) return Failed("removed", name);
  const std::wstring wideName = WideFromAnsi(name);
  const ServiceHandle service(
      OpenServiceW(manager.get(), wideName.c_str(), SERVICE_STOP | SERVICE_QUERY_STATUS | DELETE));
  if (service.get() == nullptr) return Failed("removed", name);
  SERVICE_STATUS status{};
  if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
    // Until it has stopped, not as net stop, which returns before: a stop waits at most for the
    // longest probe and the cycle's lines.
    for (int waited = 0; waited < 90 * 10; ++waited) {
      if (!QueryServiceStatus(service.get(), &status) || status.dwCurrentState == SERVICE_STOPPED) {
        break;
      }
      Sleep(100);
    }
  }
  if (!DeleteService(service.get())) return Failed("removed", name);
  RegDeleteKeyW(HKEY_LOCAL_MACHINE, (kEventSources + wideName).c_str());
  return {true, "the service " + name + " is stopped and removed, with its events' source"};
}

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
