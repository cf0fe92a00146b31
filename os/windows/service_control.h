// Windows only: what the service manager's controls ask of a running service, shared by the
// service's entry, its clock's pause, its reload request and its report of being ready.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace lw::os::windows {

class ServiceControl {
 public:
  // The one of this process; inactive until the service's entry makes it active.
  static ServiceControl& Instance();

  // Made active by the service's entry once it is connected: the handle to report through, and
  // the service's name, its events' source.
  void Activate(void* statusHandle, std::wstring name);
  bool Active() const { return statusHandle_ != nullptr; }

  // A control: the stop (STOP, PRESHUTDOWN, SHUTDOWN), or a reload (PARAMCHANGE); each ends
  // the pause in progress.
  void AskStop();
  void AskReload();
  bool StopAsked() const { return stop_.load(); }
  bool TakeReload() { return reload_.exchange(false); }

  // Waits up to milliseconds, or until a control asks for something.
  void Pause(std::uint32_t milliseconds);

  // One event in the Application log: type 0 information, 1 warning, 2 error; the text in the
  // ANSI code page. Its source is the service's name, or "lapsewarden" outside a service.
  void LogEvent(int type, std::uint32_t id, std::string_view text);
  // The ID of a message said on standard error, reported as an event while active.
  static constexpr std::uint32_t kMessageEvent = 9;

  // Reports the service's state (a SERVICE_* state); exitCode 0 for none, else the service's
  // own code. waitHint: how long until the next report, while pending.
  void Report(std::uint32_t state, std::uint32_t exitCode = 0, std::uint32_t waitHint = 0);

 private:
  ServiceControl();
  void* statusHandle_ = nullptr;
  void* wake_ = nullptr;  // an event, set by each control
  void* eventSource_ = nullptr;
  std::wstring name_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reload_{false};
  std::uint32_t checkPoint_ = 0;
};

}  // namespace lw::os::windows
