// Windows only: SetServiceStatus for the reports, and an event that each control sets.
#include "service_control.h"

#include <windows.h>

namespace lw::os::windows {

ServiceControl& ServiceControl::Instance() {
  static ServiceControl control;
  return control;
}

ServiceControl::ServiceControl() : wake_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}

void ServiceControl::Activate(void* statusHandle) {
  statusHandle_ = statusHandle;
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
