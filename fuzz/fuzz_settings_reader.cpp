// The settings file's text, any bytes at all.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/linux/ini_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const char* key : {"host", "normalPingInterval", "runProgram", ""}) {
    const auto value = lw::os::linux_os::FindIniValue(text, "main", key);
    if (value) {
      // A value is a piece of the text and comes out at most 2047 bytes long.
      if (!value->empty() &&
          (value->data() < text.data() || value->data() + value->size() > text.data() + size)) {
        __builtin_trap();
      }
      if (lw::os::linux_os::ProfileText(*value).size() > lw::os::linux_os::kMaxProfileTextLength) {
        __builtin_trap();
      }
    }
  }
  return 0;
}
