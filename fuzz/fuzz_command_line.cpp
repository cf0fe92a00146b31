// The alarm program's command line split into words.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/linux/command_line_words.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view commandLine(reinterpret_cast<const char*>(data), size);
  const auto words = lw::os::linux_os::SplitCommandLine(commandLine);
  if (words) {
    std::size_t total = 0;
    for (const auto& word : *words) total += word.size();
    // Splitting only ever drops characters: blanks, quotes and escapes.
    if (words->empty() || total > size) __builtin_trap();
  }
  return 0;
}
