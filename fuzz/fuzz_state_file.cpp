// The state file's text, any bytes: read by the settings reader as a start reads it, restored as
// a start restores it, and three silent cycles of the real loop run from what was restored. An
// outage restored already silent past alertInterval must raise its alarm in its first cycle.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "os/linux/linux_settings_reader.h"
#include "src/state_file.h"
#include "src/watch_loop.h"
#include "tests/fakes.h"

namespace {

// One scratch file for every input, removed at exit.
const std::string& ScratchPath() {
  static const std::string path = [] {
    const char* directory = std::getenv("TMPDIR");
    std::string pattern = std::string(directory ? directory : "/tmp") + "/lw-fuzz-state-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) __builtin_trap();
    close(fd);
    static const std::string kept = pattern;
    std::atexit([] { unlink(kept.c_str()); });
    return pattern;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ScratchPath();
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  close(fd);

  lw::test::Journal journal;
  lw::test::FakeClock clock(&journal);
  clock.tick = 4000000000u;  // near the tick counter's wrap
  lw::test::FakeConsole console;
  // Judged as a start judges it: the scratch file is this process's own, and one larger than a
  // state file may be is refused unread.
  lw::os::linux_os::LinuxSettingsReader reader;
  const std::optional<lw::WatchState> restored =
      lw::RestoreOutage(reader, path, "gw", clock, console);
  if (!restored) return 0;

  lw::WatchSettings settings;
  settings.host = "gw";
  settings.beepLength = 0;
  settings.runProgram = "alarm";
  settings.runProgramRepeat = 60000;
  const bool pastAlert = restored->SilentAt(clock.tick) > settings.alertInterval;
  lw::test::FakeBeeper beeper(&journal);
  lw::test::FakeProber prober(&journal, {false, false, false});
  lw::test::FakeLauncher launcher(&journal, true);
  lw::test::FakeLog log(&journal);
  lw::WatchServices services{clock, beeper, prober, launcher, log};
  journal.clear();
  try {
    lw::RunWatchLoop(settings, services, nullptr, restored);
  } catch (const lw::test::StopLoop&) {
  }
  // The first cycle: everything before the second probe.
  bool alarmed = false;
  int probes = 0;
  for (const std::string& entry : journal) {
    if (entry.rfind("probe ", 0) == 0 && ++probes == 2) break;
    if (entry.rfind("log No ping for ", 0) == 0) alarmed = true;
  }
  if (pastAlert && !alarmed) __builtin_trap();
  return 0;
}
