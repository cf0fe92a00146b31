"""Runs the benchmarks, the whole cycle against a bare loop, and the footprint comparison, and
prints tables of the results.

Usage: run_bench.py LAPSEWARDEN_BENCH LAPSEWARDEN BARE_CYCLE
As root, each path runs in a network namespace of its own with loopback only: the raw socket's
where the group range admits no group (a new namespace's default), the datagram socket's where
it admits every group (what systemd sets on a booted host). Elsewhere it measures the one path
this machine allows. Every ratio comes from one run with both sides side by side (benchmarks
interleaved at random; the cycle and its bare loop taking turns), so that drift of the machine
touches both alike. Informative only: it never fails on a missed goal."""

import json
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import time

PATHS = (("raw socket", "1 0"), ("datagram socket", "0 2147483647"))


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


def memory_figures(pid, program):
    """Peak resident and proportional memory of the process in KiB once it runs the program."""
    try:
        if os.path.basename(os.readlink("/proc/%d/exe" % pid)) != os.path.basename(program):
            return 0, 0, 0  # not yet past its exec: the figures would be the parent's
        peak = pss = private = 0
        with open("/proc/%d/status" % pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    peak = int(line.split()[1])
        with open("/proc/%d/smaps_rollup" % pid) as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
                elif line.startswith(("Private_Clean:", "Private_Dirty:")):
                    private += int(line.split()[1])
        return peak, pss, private
    except (OSError, ValueError):
        return 0, 0, 0


def measure(command, seconds=None, cwd=None, sample=True):
    """Peak resident, proportional and private memory (KiB, sampled every millisecond) and CPU
    seconds of one process, ended by SIGTERM after the seconds given or left to end by itself."""
    program = shutil.which(command[0]) or command[0]
    process = subprocess.Popen(command, cwd=cwd, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    deadline = None if seconds is None else time.monotonic() + seconds
    peak = pss = private = 0
    while True:
        if sample:
            figures = memory_figures(process.pid, os.path.realpath(program))
            peak, pss, private = (max(a, b) for a, b in zip((peak, pss, private), figures))
        if deadline is not None and time.monotonic() >= deadline:
            process.send_signal(signal.SIGTERM)
            deadline = None
        pid, _, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = 0
            return peak, pss, private, usage.ru_utime + usage.ru_stime
        time.sleep(0.001 if sample else 0.05)


def watchdog_directory(watchdog, settings):
    root = tempfile.mkdtemp(prefix="lapsewarden-bench-")
    exe = os.path.join(root, "lapsewarden")
    shutil.copy2(watchdog, exe)
    with open(os.path.join(root, "lapsewarden.conf"), "w") as f:
        f.write("[main]\nhost=127.0.0.1\n" + settings)
    return root, exe


def answered_cycles(root):
    with open(os.path.join(root, "lapsewarden.log"), encoding="latin-1") as f:
        return sum(1 for line in f if "Ping 127.0.0.1 successful" in line)


def cycle_ratio(watchdog, bare, rounds=9, seconds=0.8):
    """A whole cycle's CPU time (the real program, both pauses 0) against the bare loop's doing
    the same work as many times, and against the bare loop with the log's fstat, all taking
    turns; the medians of the rounds' ratios and times."""
    ratios, mine, theirs, checked_ratios, checked = [], [], [], [], []
    for _ in range(rounds):
        root, exe = watchdog_directory(watchdog, "normalPingInterval=0\nfailurePingInterval=0\n")
        try:
            _, _, _, cpu = measure([exe], seconds=seconds, cwd=root, sample=False)
            cycles = answered_cycles(root)
            if cycles == 0:
                return None
            _, _, _, bare_cpu = measure([bare, str(cycles), os.path.join(root, "bare.log")],
                                     sample=False)
            _, _, _, checked_cpu = measure([bare, str(cycles), os.path.join(root, "checked.log"),
                                         "checked"], sample=False)
        finally:
            shutil.rmtree(root, ignore_errors=True)
        mine.append(cpu / cycles * 1e6)
        theirs.append(bare_cpu / cycles * 1e6)
        checked.append(checked_cpu / cycles * 1e6)
        ratios.append(cpu / bare_cpu)
        checked_ratios.append(cpu / checked_cpu)
    return [statistics.median(v) for v in (ratios, mine, theirs, checked_ratios, checked)]


def footprint(watchdog):
    root, exe = watchdog_directory(watchdog, "normalPingInterval=100\n")
    os.sync()  # the copy's pages clean, as an installed program's are
    try:
        rss, pss, private, cpu = measure([exe], seconds=4, cwd=root)
        cycles = answered_cycles(root)
        rows = [("lapsewarden, %d cycles" % cycles, rss, pss, private, cpu / max(cycles, 1))]
        for name, command, echoes in (
                ("ping -c 3", ["ping", "-c", "3", "-i", "0.2", "127.0.0.1"], 3),
                ("fping -c 3", ["fping", "-q", "-c", "3", "-p", "200", "127.0.0.1"], 3),
                ("sleep 1 (a C program that does nothing)", ["sleep", "1"], 0)):
            if shutil.which(command[0]):
                rss_other, pss_other, private_other, cpu_other = measure(command)
                rows.append((name, rss_other, pss_other, private_other,
                             cpu_other / echoes if echoes else None))
        return rows
    finally:
        shutil.rmtree(root, ignore_errors=True)


def fleet(watchdog, count=100):
    """A fleet of watches, one process a host as the template unit runs them: the whole Pss and
    each process's private memory, once every process has logged its first answer."""
    # One executable for all, as a package installs it; each watch its own settings and log.
    shared, exe = watchdog_directory(watchdog, "")
    os.sync()  # the copy's pages clean, as an installed program's are
    roots, processes = [shared], []
    try:
        for index in range(count):
            root = os.path.join(shared, "watch%d" % index)
            os.mkdir(root)
            with open(os.path.join(root, "w.conf"), "w") as f:
                f.write("[main]\nhost=127.0.0.1\nnormalPingInterval=1000\nbeepLength=0\n")
            processes.append(subprocess.Popen([exe, "--settings", "w.conf"], cwd=root,
                                              stdin=subprocess.DEVNULL,
                                              stdout=subprocess.DEVNULL,
                                              stderr=subprocess.DEVNULL))
            roots.append(root)
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            try:
                if all(answered_cycles(root) >= 2 for root in roots[1:]):
                    break
            except OSError:
                pass  # a log not yet there
            time.sleep(0.1)
        figures = [memory_figures(p.pid, watchdog) for p in processes]
        pss = sum(f[1] for f in figures)
        private = sum(f[2] for f in figures)
        return {"count": count, "pss": pss, "private": private / count}
    finally:
        for process in processes:
            process.send_signal(signal.SIGTERM)
        for process in processes:
            process.wait()
        shutil.rmtree(shared, ignore_errors=True)


def path_here():
    try:
        socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_ICMP).close()
        return "datagram socket"
    except OSError:
        return "raw socket"


def measure_here(bench, watchdog, bare, with_footprint):
    return {"path": path_here(), "benchmarks": benchmarks(bench),
            "cycle": cycle_ratio(watchdog, bare),
            "footprint": footprint(watchdog) if with_footprint else None,
            "fleet": fleet(watchdog) if with_footprint else None}


def measure_in_namespace(groups, arguments):
    """The measurements in a new network namespace with loopback up and the group range given,
    or None where no namespace can be made."""
    if os.geteuid() != 0 or not shutil.which("unshare"):
        return None
    script = ('ip link set lo up && echo "$0" > /proc/sys/net/ipv4/ping_group_range && '
              'exec "$@"')
    done = subprocess.run(["unshare", "-n", "sh", "-c", script, groups, sys.executable,
                           os.path.abspath(__file__), "--here"] + arguments,
                          capture_output=True, text=True)
    if done.returncode != 0:
        sys.stderr.write(done.stderr)
        return None
    return json.loads(done.stdout)


def print_tables(runs):
    paths = [run["path"] for run in runs]
    print("| measure | " + " | ".join(paths) + " | goal |")
    print("|---|" + "---|" * len(paths) + "---|")

    def row(name, cells, goal):
        print("| %s | %s | %s |" % (name, " | ".join(cells), goal))

    def ratio(name, mine, bare, goal):
        cells = []
        for run in runs:
            m = run["benchmarks"]
            cells.append("%.2f (%.1f µs / %.1f µs)" % (m[mine] / m[bare], m[mine], m[bare])
                         if mine in m and bare in m else "–")
        row(name, cells, goal)

    goals = {"raw socket": 1.5, "datagram socket": 1.2}
    cells = []
    for run in runs:
        cycle = run["cycle"]
        cells.append("%.2f (%.1f µs / %.1f µs)" % tuple(cycle[:3]) if cycle else "–")
    row("a cycle's CPU time / the bare loop's, pauses 0", cells,
        " / ".join("at most %.1f" % goals[p] for p in paths))
    cells = []
    for run in runs:
        cycle = run["cycle"]
        cells.append("%.2f (%.1f µs / %.1f µs)" % (cycle[3], cycle[1], cycle[4]) if cycle
                     else "–")
    row("a cycle's CPU time / the bare loop's with an fstat a line", cells, "")
    ratio("`ProbeHost(\"127.0.0.1\")` / bare echo round trip", "BM_ProbeHost",
          "BM_BareEchoRoundTrip", "at most 1.3")
    ratio("`ProbeHost(\"::1\")` / bare ICMPv6 echo round trip", "BM_ProbeHost6",
          "BM_BareEcho6RoundTrip", "at most 1.3")
    ratio("`WriteLogLine` / bare open, write, close", "BM_WriteLogLine", "BM_BareOpenWriteClose",
          "at most 1.5")

    def micro(name, key, goal):
        row(name, ["%.2f µs" % run["benchmarks"][key] if key in run["benchmarks"] else "–"
                   for run in runs], goal)
    micro("timestamp rendering", "BM_Timestamp", "")
    micro("one cycle's own work, pauses taken out", "BM_WatchCycle/0", "under 100 µs")
    micro("the same, judging the link over 1000 probes", "BM_WatchCycle/1", "")
    # Argument 0: neither, 1: notifications, 2: the metrics file, 3: both.
    observed = "BM_WatchCycleWithMetricsAndNotifications/"
    cells = []
    for run in runs:
        m = run["benchmarks"]
        if observed + "0" in m and observed + "3" in m:
            cells.append("%.1f µs (notifications %.1f, metrics %.1f)"
                         % (m[observed + "3"] - m[observed + "0"],
                            m[observed + "1"] - m[observed + "0"],
                            m[observed + "2"] - m[observed + "0"]))
        else:
            cells.append("–")
    row("what metrics and notifications add to a cycle", cells, "under 100 µs")
    for run in runs:
        if run["footprint"]:
            print()
            print("Footprint, %s:" % run["path"])
            print()
            print("| process | peak resident memory | proportional memory (Pss) "
                  "| private memory | CPU time a cycle or echo |")
            print("|---|---|---|---|---|")
            for name, rss, pss, private, cpu in run["footprint"]:
                print("| %s | %d KiB | %d KiB | %d KiB | %s |"
                      % (name, rss, pss, private, "%.0f µs" % (cpu * 1e6) if cpu else ""))
            if run.get("fleet"):
                f = run["fleet"]
                print()
                print("%d watchdogs at once: %d KiB of Pss in all, %.0f KiB private a process"
                      % (f["count"], f["pss"], f["private"]))


def main():
    if sys.argv[1] == "--here":
        bench, watchdog, bare, with_footprint = sys.argv[2:6]
        print(json.dumps(measure_here(bench, watchdog, bare, with_footprint == "1")))
        return
    bench, watchdog, bare = sys.argv[1:4]
    runs = []
    for index, (path, groups) in enumerate(PATHS):
        run = measure_in_namespace(groups, [bench, watchdog, bare, "1" if index == 1 else "0"])
        if run:
            runs.append(run)
    if not runs:
        runs.append(measure_here(bench, watchdog, bare, True))
    print_tables(runs)


if __name__ == "__main__":
    main()
