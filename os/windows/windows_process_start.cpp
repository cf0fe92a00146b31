// Windows only: CreateProcessA in a new console with the window shown as asked, in the
// monitor's environment with the context variables set over it.
#include "windows_process_start.h"

#include <windows.h>

#include <string>
#include <vector>

#include "environment_block.h"
#include "program_path.h"
#include "system_error_text.h"

namespace lw::os::windows {

namespace {

// The monitor's environment block, released on every path.
class ParentEnvironment {
 public:
  ParentEnvironment() : strings_(GetEnvironmentStringsA()) {}
  ParentEnvironment(const ParentEnvironment&) = delete;
  ParentEnvironment& operator=(const ParentEnvironment&) = delete;
  ~ParentEnvironment() {
    if (strings_ != nullptr) FreeEnvironmentStringsA(strings_);
  }
  const char* get() const { return strings_; }

 private:
  LPCH strings_;
};

}  // namespace

StartOutcome WindowsProcessStart::StartProcess(const std::string& commandLine,
                                               std::uint16_t showMode,
                                               const EnvironmentVariables& variables) {
  // Without variables the started program gets the monitor's environment as it stands.
  std::string environment;
  if (!variables.empty()) environment = EnvironmentBlock(ParentEnvironment().get(), variables);
  // Never another program than the one the line names (CreateProcessA would run
  // C:\Program.exe for an unquoted C:\Program Files\...).
  const ProgramPath path = FindProgramPath(commandLine, IsExistingFile);
  if (const std::optional<std::string> problem = AmbiguityProblem(path)) {
    return StartOutcome::Failed(*problem);
  }
  const std::string line = path.program ? QuotedProgramLine(*path.program, path.rest) : commandLine;
  // CreateProcessA may write into the command line it is given: it gets a copy of its own.
  std::vector<char> writable(line.begin(), line.end());
  writable.push_back('\0');
  STARTUPINFOA startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = showMode;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(path.program ? path.program->c_str() : nullptr, writable.data(), nullptr,
                      nullptr, FALSE, CREATE_NEW_CONSOLE | NORMAL_PRIORITY_CLASS,
                      environment.empty() ? nullptr : environment.data(), nullptr, &startup,
                      &process)) {
    return StartOutcome::Failed(SystemErrorText(GetLastError()));
  }
  // Nothing of the process is kept.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return StartOutcome::Started();
}

}  // namespace lw::os::windows
