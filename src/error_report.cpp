#include "error_report.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "common/path_parts.h"
#include "errors.h"

namespace lw {

namespace {

constexpr char kDefaultModuleName[] = "lapsewarden";

std::string Demangle(const char* mangled) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return (status == 0 && name) ? std::string(name.get()) : std::string(mangled);
}

std::string ModuleName(os::Module& module) {
  const std::optional<std::string> path = module.ExecutablePath();
  if (!path) return kDefaultModuleName;
  return std::string(FileNameOf(*path, module.DirectorySeparators()));
}

}  // namespace

std::string FormatErrorReport(std::string_view className, std::string_view moduleName,
                              std::uint32_t codeOffset, std::string_view message) {
  char offset[9];
  std::snprintf(offset, sizeof offset, "%08X", static_cast<unsigned>(codeOffset));
  std::string report = "Exception ";
  report.append(className).append(" in module ").append(moduleName).append(" at ");
  report.append(offset).append(".\r\n").append(message);
  if (!message.empty() && message.back() != '.') report += '.';
  report += "\r\n\r\n";
  return report;
}

int ReportEscapedError(os::Console& console, os::Module& module) noexcept {
  int status = kExitStatusOnError;
  try {
    std::string className;
    std::string message;
    std::uint32_t offset = 0;  // unknown for errors that are not the program's own
    try {
      throw;
    } catch (const Exception& error) {
      className = error.ClassName();
      message = error.Message();
      offset = module.CodeOffset(error.RaiseAddress());
      if (dynamic_cast<const ESettingsError*>(&error) != nullptr) {
        status = kExitStatusOnSettingsError;
      }
    } catch (const std::exception& error) {
      className = Demangle(typeid(error).name());
      message = error.what();
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      className = type ? Demangle(type->name()) : "unknown";
    }
    console.WriteError(FormatErrorReport(className, ModuleName(module), offset, message));
  } catch (...) {
    // Not even the report could be made; the exit status still tells.
  }
  return status;
}

}  // namespace lw
