#include "error_report.h"

#include <cxxabi.h>

#include <cstdio>
#include <functional>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <typeinfo>
#include <variant>

#include "common/path_parts.h"
#include "errors.h"

namespace lw {

namespace {

constexpr char kDefaultModuleName[] = "lapsewarden";

// The standard library's errors by the names their headers give them; any other type by the
// name the compiler gives it (GCC's is mangled: "i" for int). The run-time's demangler is not
// linked for a report that names the program's own classes.
std::string TypeName(const std::type_info& type) {
  static const struct {
    const std::type_info& type;
    const char* name;
  } kStandard[] = {
      {typeid(std::exception), "std::exception"},
      {typeid(std::logic_error), "std::logic_error"},
      {typeid(std::invalid_argument), "std::invalid_argument"},
      {typeid(std::domain_error), "std::domain_error"},
      {typeid(std::length_error), "std::length_error"},
      {typeid(std::out_of_range), "std::out_of_range"},
      {typeid(std::runtime_error), "std::runtime_error"},
      {typeid(std::range_error), "std::range_error"},
      {typeid(std::overflow_error), "std::overflow_error"},
      {typeid(std::underflow_error), "std::underflow_error"},
      {typeid(std::system_error), "std::system_error"},
      {typeid(std::bad_alloc), "std::bad_alloc"},
      {typeid(std::bad_array_new_length), "std::bad_array_new_length"},
      {typeid(std::bad_cast), "std::bad_cast"},
      {typeid(std::bad_function_call), "std::bad_function_call"},
      {typeid(std::bad_optional_access), "std::bad_optional_access"},
      {typeid(std::bad_variant_access), "std::bad_variant_access"},
  };
  for (const auto& known : kStandard) {
    if (known.type == type) return known.name;
  }
  return type.name();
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
      className = TypeName(typeid(error));
      message = error.what();
    } catch (...) {
      const std::type_info* type = abi::__cxa_current_exception_type();
      className = type ? TypeName(*type) : "unknown";
    }
    console.WriteError(FormatErrorReport(className, ModuleName(module), offset, message));
  } catch (...) {
    // Not even the report could be made; the exit status still tells.
  }
  return status;
}

}  // namespace lw
