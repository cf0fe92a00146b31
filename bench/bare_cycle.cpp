// The least a cycle can cost, what the watchdog's cycle is measured against: one echo to
// 127.0.0.1 with a socket of its own and two lines appended to a log by open, write and close,
// with no pause. Usage: bare_cycle CYCLES LOG [checked]; "checked" adds the one call a line that
// the log's checks of what it opened cannot do without, an fstat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "bare_echo.h"

namespace {

void AppendLine(const char* log, const char* line, bool checked) {
  const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return;
  struct stat status {};
  if (checked && fstat(fd, &status) != 0) return;
  [[maybe_unused]] const ssize_t written = write(fd, line, std::strlen(line));
  close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const long cycles = std::atol(argv[1]);
  const bool checked = argc == 4 && std::strcmp(argv[3], "checked") == 0;
  for (long i = 0; i < cycles; ++i) {
    if (!lw::bench::BareEchoRoundTrip(static_cast<std::uint16_t>(i))) return 1;
    // The watchdog's two lines of an answered cycle, as long as its own.
    AppendLine(argv[2], "12/16/26 20:43:25 Ping 127.0.0.1 successful\r\n", checked);
    AppendLine(argv[2], "12/16/26 20:43:25 Last good ping was 0 ms ago\r\n", checked);
  }
  return 0;
}
