// Windows only: FormatMessageA over the system's message table.
#include "system_error_text.h"

#include <windows.h>

namespace lw::os::windows {

// Formats the message into a stack buffer and trims its end by shortening the length, before
// joining it to the code.
std::string SystemErrorText(std::uint32_t error) {
  const std::string code = "system error " + std::to_string(error);
  char text[512];
  // Without IGNORE_INSERTS, a message holding %1 would look for arguments, and none are passed.
  DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                error, 0, text, static_cast<DWORD>(sizeof text), nullptr);
  while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' ||
                        text[length - 1] == ' ' || text[length - 1] == '.')) {
    --length;
  }
  if (length == 0) return code;
  return std::string(text, length) + " (" + code + ")";
}

}  // namespace lw::os::windows
