"""Days of watching in a minute: the real program under libfaketime, time sped up 8640 times
(six days a minute, a month in five: give REAL_SECONDS=300), probing 127.0.0.1 in a network
namespace of the test's own whose loopback the test takes down and brings up again. Root only
(the namespace); skipped elsewhere.

The speed-up is bounded by the probe's own wait: its 1000 ms for the echo reply shrink with
everything else, and past about 10000 times they fall below a loopback round trip, so that an
answering host would seem silent.

Usage: soak_test.py PATH_TO_LAPSEWARDEN [REAL_SECONDS]
Checks that every cycle whose silence exceeded the alert interval raised the alarm and started
the alarm program, that no other did, that the first answer after an outage ended the alarm,
that no line was lost or torn, and that descriptors and memory stayed flat."""

import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RATE = 8640
FAKETIME = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"
NORMAL, FAILURE, ALERT = 300000, 300000, 1800000  # ms of faked time
ALARM = "sh -c 'echo alarm >> alarms.txt'"
LINE = re.compile(r"(\d\d)/(\d\d)/(\d\d) ?(\d\d:\d\d:\d\d)? (.*)")


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def sample_once(pid):
    descriptors = len(os.listdir("/proc/%d/fd" % pid))
    with open("/proc/%d/status" % pid) as f:
        fields = dict(l.split(":", 1) for l in f if ":" in l)
    return descriptors, int(fields["VmRSS"].split()[0]), int(fields["RssAnon"].split()[0])


def sample(pid):
    """Descriptors, resident KiB and the anonymous part of them between cycles: the least of a
    few looks, since a cycle holds its socket and its log file open for a moment. A leak grows
    the anonymous memory; the pages of the executable and the libraries come and go with the
    machine's page cache and are not the program's to keep."""
    looks = []
    for _ in range(20):
        looks.append(sample_once(pid))
        time.sleep(0.005)
    return tuple(min(look[k] for look in looks) for k in range(3))


def main():
    executable = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    if os.geteuid() != 0:
        skip("a network namespace needs root")
    if not os.path.exists(FAKETIME) or not shutil.which("ip"):
        skip("needs libfaketime and ip")
    namespace = "lapsewarden-soak-%d" % os.getpid()
    if subprocess.run(["ip", "netns", "add", namespace], capture_output=True).returncode != 0:
        skip("ip netns add refused")
    root = tempfile.mkdtemp(prefix="lapsewarden-soak-")
    process = None
    try:
        subprocess.run(["ip", "-n", namespace, "link", "set", "lo", "up"], check=True)
        subprocess.run(["ip", "netns", "exec", namespace, "sh", "-c",
                        'echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range'], check=True)
        exe = os.path.join(root, "lapsewarden")
        shutil.copy2(executable, exe)
        with open(os.path.join(root, "lapsewarden.conf"), "w") as f:
            f.write("[main]\nhost=127.0.0.1\nnormalPingInterval=%d\nfailurePingInterval=%d\n"
                    "alertInterval=%d\nbeepLength=0\nrunProgram=%s\n"
                    % (NORMAL, FAILURE, ALERT, ALARM))
        env = dict(os.environ, LC_ALL="C", TZ="UTC", LD_PRELOAD=FAKETIME,
                   FAKETIME="+0 x%d" % RATE, FAKETIME_NO_CACHE="1")
        process = subprocess.Popen(["ip", "netns", "exec", namespace, exe], cwd=root, env=env,
                                   stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
        # The host comes and goes: up 6 s, down 4 s, and up again at the end.
        outages = max(1, int((seconds - 6) // 10))
        early = None
        for _ in range(outages):
            time.sleep(6.0)
            if early is None:
                early = sample(process.pid)
            subprocess.run(["ip", "-n", namespace, "link", "set", "lo", "down"], check=True)
            time.sleep(4.0)
            subprocess.run(["ip", "-n", namespace, "link", "set", "lo", "up"], check=True)
        time.sleep(6.0)
        late = sample(process.pid)
        process.send_signal(signal.SIGTERM)
        out, err = process.communicate(timeout=10)
        assert out == b"" and err == b"", (out, err)
        time.sleep(0.5)  # the last alarm programs finish their one line

        with open(os.path.join(root, "lapsewarden.log"), "rb") as f:
            log = f.read().decode("latin-1")
        assert log.endswith("\r\n"), "the last line is torn: %r" % log[-80:]
        messages, days = [], set()
        for line in log.split("\r\n")[:-1]:
            match = LINE.fullmatch(line)
            assert match, "line without timestamp: %r" % line
            days.add(match.group(1, 2, 3))
            messages.append(match.group(5))
        assert messages[0] == "Starting...", messages[0]

        # Each cycle: the probe's line, the elapsed time, and exactly when it exceeds the alert
        # interval the alarm and the start of the alarm program.
        # A real delay of a millisecond is 43 faked seconds, so a busy machine may stretch a
        # cycle; what must hold is the rule itself: the alarm exactly when the time since the
        # last answer exceeds the alert interval, and the first answer resetting that time.
        i, cycles, alarms, seen_outages, silent, answered_after_alarm = 1, 0, 0, 0, False, 0
        in_alarm, previous, runs = False, 0, []
        while i < len(messages):
            probe = messages[i]
            assert probe in ("Ping 127.0.0.1 successful", "Could not ping 127.0.0.1 :-("), probe
            if i + 1 == len(messages):
                break
            elapsed = int(re.fullmatch(r"Last good ping was (-?\d+) ms ago",
                                       messages[i + 1]).group(1))
            i += 2
            cycles += 1
            answered = probe.startswith("Ping")
            if not answered and not silent:
                seen_outages += 1
                runs.append([cycles, 0])
            if not answered:
                runs[-1][1] += 1
            if answered and in_alarm:
                answered_after_alarm += 1
                assert elapsed < previous, "the first answer did not reset the time: %d" % elapsed
            silent = not answered
            previous = elapsed
            if elapsed > ALERT:
                if i + 2 > len(messages):  # stopped in the middle of this cycle
                    assert messages[i:] == ["No ping for %dms" % elapsed][:len(messages) - i]
                    break
                assert messages[i:i + 2] == ["No ping for %dms" % elapsed, "Launched " + ALARM], \
                    messages[i:i + 2]
                alarms += 1
                in_alarm = True
                i += 2
            else:
                assert i >= len(messages) or not messages[i].startswith(("No ping", "Launched"))
                in_alarm = False
        fake_days = len(days)
        with open(os.path.join(root, "alarms.txt")) as f:
            launched = f.read().count("alarm\n")

        print("real %.0f s, faked days %d, cycles %d, unanswered runs %d, alarms %d, alarm programs %d, "
              "descriptors %d -> %d, resident %d -> %d KiB, anonymous %d -> %d KiB"
              % (seconds, fake_days, cycles, seen_outages, alarms, launched, early[0], late[0],
                 early[1], late[1], early[2], late[2]))
        # A probe whose reply came later than its 116 real microseconds shows as a lone
        # unanswered cycle while the host is up; the outages are the long runs.
        long_runs = [r for r in runs if r[1] >= 10]
        lone = sum(1 for r in runs if r[1] < 10)
        assert len(long_runs) == outages, ("outages", outages, runs)
        assert lone <= cycles // 100, ("too many lone unanswered cycles", runs)
        assert answered_after_alarm == outages, ("ended", answered_after_alarm, outages, runs)
        assert alarms > 0 and launched >= alarms - 5, (alarms, launched)
        assert early[0] == late[0], "descriptors grew"
        assert late[2] - early[2] <= 64, "anonymous memory grew"
        assert fake_days >= int(0.9 * seconds * RATE / 86400), fake_days
        print("soak: every check above held")
    finally:
        if process is not None and process.poll() is None:
            process.kill()
            process.communicate()
        subprocess.run(["ip", "netns", "del", namespace], capture_output=True)
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
