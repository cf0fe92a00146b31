// Side-by-side timings of the watchdog's own work against the bare system calls it stands on.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "bare_echo.h"
#include "os/linux/icmp_packet.h"
#include "os/linux/linux_beeper.h"
#include "os/linux/linux_clock.h"
#include "os/linux/linux_console.h"
#include "os/linux/linux_file_replacer.h"
#include "os/linux/linux_icmp_echo.h"
#include "os/linux/linux_locale_items.h"
#include "os/linux/linux_log_file.h"
#include "os/linux/linux_process_start.h"
#include "os/linux/linux_service_manager.h"
#include "src/event_log.h"
#include "src/launcher.h"
#include "src/metrics_file.h"
#include "src/ping.h"
#include "src/service_notifier.h"
#include "src/watch_loop.h"

namespace {

using namespace lw;

// A directory of the benchmark's own, made current for the log benchmarks.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    path_ =
        std::filesystem::temp_directory_path() / ("lapsewarden-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(path_);
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~ScratchDirectory() {
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(path_);
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
};

void BM_ProbeHost6(benchmark::State& state) {
  os::linux_os::LinuxIcmpEcho icmp;
  for (auto _ : state) {
    if (!ProbeHost(icmp, "::1")) state.SkipWithError("no answer from ::1");
  }
}
BENCHMARK(BM_ProbeHost6);

void BM_BareEcho6RoundTrip(benchmark::State& state) {
  std::uint16_t sequence = 0;
  for (auto _ : state) {
    if (!bench::BareEcho6RoundTrip(++sequence)) state.SkipWithError("no answer from ::1");
  }
}
BENCHMARK(BM_BareEcho6RoundTrip);

void BM_ProbeHost(benchmark::State& state) {
  os::linux_os::LinuxIcmpEcho icmp;
  for (auto _ : state) {
    if (!ProbeHost(icmp, "127.0.0.1")) state.SkipWithError("no answer from 127.0.0.1");
  }
}
BENCHMARK(BM_ProbeHost);

void BM_BareEchoRoundTrip(benchmark::State& state) {
  std::uint16_t sequence = 0;
  for (auto _ : state) {
    if (!bench::BareEchoRoundTrip(++sequence)) state.SkipWithError("no answer from 127.0.0.1");
  }
}
BENCHMARK(BM_BareEchoRoundTrip);

const std::string kMessage = "Last good ping was 30012 ms ago";

// What measuring a round trip adds to an answered probe: the monotonic clock read at the send
// and at the reply, and the histogram's count (goal: under 1 µs).
void BM_RoundTripMeasure(benchmark::State& state) {
  lw::RoundTrips roundTrips;
  std::uint32_t jitter = 0;
  for (auto _ : state) {
    timespec sent{};
    clock_gettime(CLOCK_MONOTONIC, &sent);
    timespec replied{};
    clock_gettime(CLOCK_MONOTONIC, &replied);
    const auto microseconds = static_cast<std::uint32_t>((replied.tv_sec - sent.tv_sec) * 1000000 +
                                                         (replied.tv_nsec - sent.tv_nsec) / 1000);
    roundTrips.Add(microseconds + (jitter++ & 1023));
    benchmark::DoNotOptimize(roundTrips);
  }
}
BENCHMARK(BM_RoundTripMeasure);

void BM_WriteLogLine(benchmark::State& state) {
  ScratchDirectory scratch;
  os::linux_os::LinuxLogFile files;
  os::linux_os::LinuxClock clock;
  os::linux_os::LinuxLocaleItems locale("C");
  EventLog log(files, clock, FetchDateTimeFormat(locale));
  for (auto _ : state) log.WriteLogLine(kMessage);
}
BENCHMARK(BM_WriteLogLine);

void BM_BareOpenWriteClose(benchmark::State& state) {
  ScratchDirectory scratch;
  const std::string line = "12/15/26 18:33:24 " + kMessage + "\r\n";
  for (auto _ : state) {
    const int fd = open(kLogFileName, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    benchmark::DoNotOptimize(write(fd, line.data(), line.size()));
    close(fd);
  }
}
BENCHMARK(BM_BareOpenWriteClose);

void BM_Timestamp(benchmark::State& state) {
  os::linux_os::LinuxLocaleItems locale("C");
  const DateTimeFormat format = FetchDateTimeFormat(locale);
  const os::LocalDateTime moment{2024, 7, 3, 3, 14, 5, 9, 250};
  std::string out;
  for (auto _ : state) {
    out.clear();
    AppendTimestamp(out, format, moment);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Timestamp);

// The real clock, without its pauses.
class ClockWithoutPauses final : public os::Clock {
 public:
  std::uint32_t TickCount() override { return clock_.TickCount(); }
  void Sleep(std::uint32_t) override {}
  os::LocalDateTime LocalTime() override { return clock_.LocalTime(); }
  std::int64_t UnixTimeMilliseconds() override { return clock_.UnixTimeMilliseconds(); }

 private:
  os::linux_os::LinuxClock clock_;
};

// The real loop's cycles with the system's services, in a scratch directory, the pauses
// taken out.
void RunCycles(benchmark::State& state, const WatchSettings& settings) {
  ScratchDirectory scratch;
  ClockWithoutPauses clock;
  os::linux_os::LinuxBeeper beeper;
  os::linux_os::LinuxIcmpEcho icmp;
  os::linux_os::LinuxProcessStart processes;
  os::linux_os::LinuxLogFile files;
  os::linux_os::LinuxLocaleItems locale("C");
  EventLog log(files, clock, FetchDateTimeFormat(locale));
  EchoProbe prober(icmp);
  ProgramLauncher launcher(processes);
  WatchServices services{clock, beeper, prober, launcher, log};
  WatchState watch = FreshWatchState(clock.TickCount());
  for (auto _ : state) RunWatchCycle(settings, services, watch);
}

// One cycle's own work; with an argument of 1, also judging the link over the largest window.
void BM_WatchCycle(benchmark::State& state) {
  WatchSettings settings;
  settings.host = "127.0.0.1";
  if (state.range(0) == 1) {
    settings.lossAlarmPercent = 50;
    settings.latencyAlarm = 500;
    settings.lossWindow = 1000;
  }
  RunCycles(state, settings);
}
BENCHMARK(BM_WatchCycle)->Arg(0)->Arg(1);

// One cycle's own work over as many loopback targets as the argument (127.0.0.1 on): one is
// host alone, as always; more are probed at once, each after the first from a thread of its own.
void BM_WatchCycleOfTargets(benchmark::State& state) {
  WatchSettings settings;
  settings.host = "127.0.0.1";
  for (std::int64_t i = 2; i <= state.range(0); ++i) {
    settings.moreHosts += (i > 2 ? " 127.0.0." : "127.0.0.") + std::to_string(i);
  }
  RunCycles(state, settings);
}
BENCHMARK(BM_WatchCycleOfTargets)->Arg(1)->Arg(3)->Arg(8);

// The same cycle followed by what the observers do, by the argument's bits: 1 the service
// manager's status and keep-alive to a datagram socket of the benchmark's own, 2 the metrics
// file replaced in the scratch directory (ext4 here; tmpfs, where /run is, costs half).
void BM_WatchCycleWithMetricsAndNotifications(benchmark::State& state) {
  ScratchDirectory scratch;
  const int listener = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "lapsewarden-bench-notify-" + std::to_string(getpid());
  std::memcpy(address.sun_path + 1, name.data(), name.size());  // an abstract name
  bind(listener, reinterpret_cast<sockaddr*>(&address),
       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
  setenv("NOTIFY_SOCKET", ("@" + name).c_str(), 1);
  setenv("WATCHDOG_USEC", "30000000", 1);
  os::linux_os::LinuxServiceManager manager;

  ClockWithoutPauses clock;
  os::linux_os::LinuxBeeper beeper;
  os::linux_os::LinuxIcmpEcho icmp;
  os::linux_os::LinuxProcessStart processes;
  os::linux_os::LinuxLogFile files;
  os::linux_os::LinuxFileReplacer replacer;
  os::linux_os::LinuxConsole console;
  os::linux_os::LinuxLocaleItems locale("C");
  EventLog log(files, clock, FetchDateTimeFormat(locale));
  EchoProbe prober(icmp);
  ProgramLauncher launcher(processes);
  WatchServices services{clock, beeper, prober, launcher, log};
  WatchSettings settings;
  settings.host = "127.0.0.1";
  settings.metricsFile = "lapsewarden.prom";
  ServiceNotifier notifier(manager, settings);
  MetricsWriter metrics(settings, clock, replacer, console);
  WatchState watch = FreshWatchState(clock.TickCount());
  char drained[512];
  const long which = state.range(0);
  // As the watch runs them: told of the probe before the pause and of the cycle after it.
  CycleObserverList observers;
  if (which & 1) observers.Add(notifier);
  if (which & 2) observers.Add(metrics);
  for (auto _ : state) {
    RunWatchCycle(settings, services, watch, &observers);
    observers.CycleDone(watch);
    // What the service manager reads, counted against the cycle: a pause of the timing would
    // cost more than the reading.
    while (recv(listener, drained, sizeof drained, MSG_DONTWAIT) > 0) {
    }
  }
  close(listener);
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
}
BENCHMARK(BM_WatchCycleWithMetricsAndNotifications)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

}  // namespace

BENCHMARK_MAIN();
