"""Runs the benchmarks and the footprint comparison and prints a table of the results.

Usage: run_bench.py LAPSEWARDEN_BENCH LAPSEWARDEN
Ratios come from one run with the benchmarks interleaved at random, so that drift of the
machine touches both sides alike. Informative only: it never fails on a missed goal."""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def benchmarks(binary):
    out = subprocess.run([binary, "--benchmark_format=json", "--benchmark_repetitions=5",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_min_time=0.2"],
                         check=True, capture_output=True, text=True).stdout
    medians = {}
    for b in json.loads(out)["benchmarks"]:
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = b["real_time"] * {"ns": 1e-3, "us": 1.0, "ms": 1e3}[b["time_unit"]]
    return medians


def peak_resident(pid, program):
    """VmHWM of the process in KiB once it runs the program, else 0."""
    try:
        if os.path.basename(os.readlink("/proc/%d/exe" % pid)) != os.path.basename(program):
            return 0  # not yet past its exec: the figures would be the parent's
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(command, seconds=None, cwd=None):
    """Peak resident memory (KiB, sampled every millisecond) and CPU seconds of one process."""
    program = shutil.which(command[0]) or command[0]
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    deadline = None if seconds is None else time.monotonic() + seconds
    peak = 0
    while True:
        peak = max(peak, peak_resident(process.pid, os.path.realpath(program)))
        if deadline is not None and time.monotonic() >= deadline:
            process.send_signal(signal.SIGTERM)
            deadline = None
        pid, _, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = 0
            return peak, usage.ru_utime + usage.ru_stime
        time.sleep(0.001)


def footprint(watchdog):
    root = tempfile.mkdtemp(prefix="lapsewarden-footprint-")
    try:
        exe = os.path.join(root, "lapsewarden")
        shutil.copy2(watchdog, exe)
        with open(os.path.join(root, "lapsewarden.conf"), "w") as f:
            f.write("[main]\nhost=127.0.0.1\nnormalPingInterval=100\n")
        rss, cpu = measure([exe], seconds=4, cwd=root)
        with open(os.path.join(root, "lapsewarden.log"), encoding="latin-1") as f:
            cycles = sum(1 for line in f if "Ping 127.0.0.1 successful" in line)
        rows = [("lapsewarden, %d cycles" % cycles, rss, cpu / max(cycles, 1))]
        for name, command in (("ping -c 3", ["ping", "-c", "3", "-i", "0.2", "127.0.0.1"]),
                              ("fping -c 3", ["fping", "-q", "-c", "3", "-p", "200", "127.0.0.1"])):
            if shutil.which(command[0]):
                rss_other, cpu_other = measure(command)
                rows.append((name, rss_other, cpu_other / 3))
        return rows
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    bench, watchdog = sys.argv[1:3]
    m = benchmarks(bench)
    print("| measure | result | goal |")
    print("|---|---|---|")

    def ratio(name, mine, bare, goal):
        if mine in m and bare in m:
            print("| %s | %.2f (%.1f µs / %.1f µs) | at most %.1f |"
                  % (name, m[mine] / m[bare], m[mine], m[bare], goal))
    ratio("`ProbeHost(\"127.0.0.1\")` / bare echo round trip", "BM_ProbeHost",
          "BM_BareEchoRoundTrip", 1.3)
    ratio("`ProbeHost(\"::1\")` / bare ICMPv6 echo round trip", "BM_ProbeHost6",
          "BM_BareEcho6RoundTrip", 1.3)
    ratio("`WriteLogLine` / bare open, write, close", "BM_WriteLogLine", "BM_BareOpenWriteClose",
          1.5)
    if "BM_Timestamp" in m:
        print("| timestamp rendering | %.2f µs | |" % m["BM_Timestamp"])
    if "BM_WatchCycle" in m:
        print("| one cycle's own work, pauses taken out | %.1f µs | under 100 µs |"
              % m["BM_WatchCycle"])
    # Argument 0: neither, 1: notifications, 2: the metrics file, 3: both.
    observed = "BM_WatchCycleWithMetricsAndNotifications/"
    if observed + "0" in m and observed + "3" in m:
        print("| what metrics and notifications add to a cycle (notifications %.1f, metrics "
              "%.1f) | %.1f µs | under 100 µs |"
              % (m[observed + "1"] - m[observed + "0"], m[observed + "2"] - m[observed + "0"],
                 m[observed + "3"] - m[observed + "0"]))
    print()
    print("| process | peak resident memory | CPU time a cycle or echo |")
    print("|---|---|---|")
    for name, rss, cpu in footprint(watchdog):
        print("| %s | %d KiB | %.0f µs |" % (name, rss, cpu * 1e6))


if __name__ == "__main__":
    main()
