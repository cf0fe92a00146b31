// Windows only: SetServiceStatus for the reports, and an event that each control sets.
#include "service_control.h"

#include "ansi_text.h"

#include <windows.h>

#include <utility>

namespace lw::os::windows {

ServiceControl& ServiceControl::Instance() {
  static ServiceControl control;
  return control;
}

ServiceControl::ServiceControl() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void ServiceControl::Activate(void* statusHandle, std::wstring name) {
  name_ = std::move(name);
  // Registered or not, the source takes events: Windows shows an unregistered one's text
  // after a note that its description is missing.
  eventSource_ = RegisterEventSourceW(nullptr, name_.c_str());
  statusHandle_ = statusHandle;
}

void ServiceControl::LogEvent(int type, std::uint32_t id, std::string_view text) {
  // Outside a service (journal=1 at a console), under the program's own name.
  if (eventSource_ == nullptr && statusHandle_ == nullptr) {
    eventSource_ = RegisterEventSourceW(nullptr, L"lapsewarden");
  }
  if (eventSource_ == nullptr) return;
  const std::wstring wide = WideFromAnsi(text);
  const WORD kinds[] = {EVENTLOG_INFORMATION_TYPE, EVENTLOG_WARNING_TYPE, EVENTLOG_ERROR_TYPE};
  const wchar_t* strings[] = {wide.c_str()};
  ReportEventW(eventSource_, kinds[type >= 0 && type <= 2 ? type : 0], 0, id, nullptr, 1, 0,
               strings, nullptr);
}

void ServiceControl::AskStop() {
  stop_.store(true);
  if (wake_ != nullptr) SetEvent(wake_);
}

void ServiceControl::AskReload() {
  reload_.store(true);
  if (wake_ != nullptr) SetEvent(wake_);
}

void ServiceControl::Pause(std::uint32_t milliseconds) {
  // A control that came during the probe is not missed: the event stays set until this wait.
  if (stop_.load() || wake_ == nullptr) {
    if (!stop_.load()) ::Sleep(milliseconds);
    return;
  }
  WaitForSingleObject(wake_, milliseconds);
}

void ServiceControl::Report(std::uint32_t state, std::uint32_t exitCode, std::uint32_t waitHint) {
  if (statusHandle_ == nullptr) return;
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  if (state == SERVICE_RUNNING) {
    status.dwControlsAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN |
                                SERVICE_ACCEPT_PRESHUTDOWN | SERVICE_ACCEPT_PARAMCHANGE;
  }
  status.dwWin32ExitCode = exitCode == 0 ? NO_ERROR : ERROR_SERVICE_SPECIFIC_ERROR;
  status.dwServiceSpecificExitCode = exitCode;
  const bool pending = state == SERVICE_START_PENDING || state == SERVICE_STOP_PENDING;
  status.dwCheckPoint = pending ? ++checkPoint_ : 0;
  status.dwWaitHint = waitHint;
  SetServiceStatus(static_cast<SERVICE_STATUS_HANDLE>(statusHandle_), &status);
}

}  // namespace lw::os::windows
