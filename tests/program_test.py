"""The whole watchdog as a process: settings beside the executable, log in the working
directory, the cycles, the alarm, the alarm program and the report of an ending error.

Usage: program_test.py PATH_TO_LAPSEWARDEN
A path ending in ".exe" is the Windows program, run under Wine (wine64) in the Wine prefix that
WINEPREFIX names. Only loopback addresses are probed, and namespaces made here are removed
again."""

import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import documents

EXECUTABLE = None
WINDOWS = len(sys.argv) > 1 and sys.argv[1].endswith(".exe")
WINE = "/usr/lib/wine/wine64"
# The date and time of the C locale, or of Wine's default English (United States) locale.
STAMP = r"\d\d/\d\d/\d\d( \d\d:\d\d:\d\d)?"
WINDOWS_STAMP = r"\d{1,2}/\d{1,2}/\d{4}( \d{1,2}:\d\d:\d\d [AP]M)?"


def report_pattern():
    module = "lapsewarden.exe" if WINDOWS else "lapsewarden"
    return re.compile(r"\AException (\w+) in module %s at ([0-9A-F]{8})\.\r\n(.*)\r\n\r\n\Z"
                      % re.escape(module), re.S)


def is_root():
    return os.geteuid() == 0


class Watchdog:
    """A copy of the program in DIR/bin with its settings, run from DIR/work."""

    def __init__(self, settings=None, folders=("bin", "work")):
        self.root = tempfile.mkdtemp(prefix="lapsewarden-run-")
        self.bin = os.path.join(self.root, folders[0])
        self.work = os.path.join(self.root, folders[1])
        os.mkdir(self.bin)
        os.mkdir(self.work)
        os.chmod(self.root, 0o755)
        self.exe = os.path.join(self.bin, os.path.basename(EXECUTABLE))
        shutil.copy2(EXECUTABLE, self.exe)
        if settings is not None:
            with open(os.path.join(self.bin, "lapsewarden.conf"), "w", encoding="utf-8") as f:
                f.write(settings)
        self.process = None
        self.extra_env = {}  # over the environment below, such as a locale
        self.killed = False
        self.master = None
        self.terminal = b""
        self.pid = None

    @property
    def log_path(self):
        return os.path.join(self.work, "lapsewarden.log")

    def env(self):
        env = {k: v for k, v in os.environ.items() if not k.startswith("LC_")}
        env.update(LC_ALL="C", TZ="UTC", PATH=os.environ.get("PATH", "/usr/bin:/bin"))
        if WINDOWS:
            env.update(WINEDEBUG="-all")
        env.update(self.extra_env)
        return env

    def command(self):
        return [WINE, self.exe] if WINDOWS else [self.exe]

    def start(self, prefix=(), arguments=()):
        self.process = subprocess.Popen(
            list(prefix) + self.command() + list(arguments), cwd=self.work, env=self.env(),
            stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.pid = self.process.pid

    def start_on_terminal(self):
        """Runs it on a pseudo-terminal of its own, so that its beeps can be counted."""
        pid, master = pty.fork()
        if pid == 0:
            try:
                os.chdir(self.work)
                os.execve(self.exe, [self.exe], self.env())
            finally:
                os._exit(127)
        self.pid, self.master = pid, master

    def read_terminal(self, seconds=0.0):
        deadline = time.monotonic() + seconds
        while True:
            ready, _, _ = select.select([self.master], [], [], max(0.0, deadline - time.monotonic()))
            if not ready:
                return self.terminal
            try:
                chunk = os.read(self.master, 4096)
            except OSError:
                return self.terminal
            if not chunk:
                return self.terminal
            self.terminal += chunk

    def log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read()
        except FileNotFoundError:
            return b""

    def lines(self):
        """The log's messages, without their timestamps; every line must be complete."""
        text = self.log().decode("latin-1")
        lines = text.split("\r\n")
        complete, rest = lines[:-1], lines[-1]
        messages = []
        for line in complete:
            match = re.fullmatch((WINDOWS_STAMP if WINDOWS else STAMP) + r" (.*)", line, re.S)
            assert match, "line without timestamp: %r" % line
            messages.append(match.group(2))
        return messages, rest

    def wait_for(self, condition, seconds=60.0, progress=None, stall=30.0):
        """The log's messages once condition holds of them. Bounded by seconds in all; with
        progress (a count of the messages), also by stall seconds without its growing, so that
        a busy machine slows the test but only a stuck program fails it."""
        deadline = time.monotonic() + seconds
        stalled_at = time.monotonic() + stall
        reached = None
        while time.monotonic() < min(deadline, stalled_at if progress else deadline):
            if self.master is not None:
                self.read_terminal(0.02)
            messages, _ = self.lines()
            if condition(messages):
                return messages
            if progress is not None:
                now = progress(messages)
                if reached is None or now > reached:
                    reached = now
                    stalled_at = time.monotonic() + stall
            if self.process is not None and self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError("condition not met; log so far: %r" % (self.lines()[0],))

    def stop(self):
        """Ends it from outside, as a user would; returns (status, stdout, stderr)."""
        if self.process is not None:
            if self.process.poll() is None:
                self.process.send_signal(signal.SIGTERM)
                self.killed = True
            out, err = self.process.communicate(timeout=60)
            return self.process.returncode, out, err
        os.kill(self.pid, signal.SIGTERM)
        self.read_terminal(0.2)
        _, status = os.waitpid(self.pid, 0)
        os.close(self.master)
        return -os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status), b"", b""

    def finish(self, seconds=60):
        out, err = self.process.communicate(timeout=seconds)
        return self.process.returncode, out, err

    def cleanup(self):
        if self.process is not None and self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
            self.killed = True
        if WINDOWS and self.killed:
            end_wineserver()
        shutil.rmtree(self.root, ignore_errors=True)


def guide_text():
    """The guide, whose recipes some tests run as written."""
    with open(documents.GUIDE, encoding="utf-8") as f:
        return f.read()


def end_wineserver():
    """A run ended by a signal may have been inside a probe. Wine 8's echo service was once
    seen to answer nobody after that until the wineserver ended (not seen again in four kills
    on 2026-12-17), so the wineserver is ended after such a run and the next run starts a
    fresh one: it costs nothing."""
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], check=False)
    subprocess.run(["/usr/lib/wine/wineserver", "-w"], check=False, timeout=30)


def as_nobody_without_datagram_icmp(capabilities="--inh-caps=-all --bounding-set=-all"):
    """A command prefix: a network namespace of its own whose ICMP datagram sockets no group may
    open, and the user nobody with the capabilities given (none by default); the command's
    arguments pass through."""
    return ["unshare", "-n", "sh", "-c",
            'ip link set lo up; echo "1 0" > /proc/sys/net/ipv4/ping_group_range; exec '
            'setpriv --reuid=65534 --regid=65534 --clear-groups %s "$0" "$@"' % capabilities]


def without_sanitizer_notes(err):
    """The program's own lines of standard error, which start with its name: a sanitizer's
    run-time (a build under test) adds notes of its own there without /proc."""
    return b"".join(l for l in err.splitlines(True) if l.startswith(b"lapsewarden:"))


def linux_only(test):
    return unittest.skipIf(WINDOWS, "a Linux matter")(test)


def settings(**values):
    return "[main]\n" + "".join("%s=%s\n" % item for item in values.items())


class ProgramTest(unittest.TestCase):
    def watchdog(self, text=None, **folders):
        w = Watchdog(text, **folders)
        self.addCleanup(w.cleanup)
        return w

    def assert_ends_by_signal_alone(self, w):
        status, out, err = w.stop()
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(out, b"")
        self.assertEqual(err, b"")

    def test_without_settings_it_watches_localhost_and_logs_where_it_was_started(self):
        w = self.watchdog()
        w.start()
        messages = w.wait_for(lambda m: len(m) >= 2)
        self.assertRegex(w.log().decode(),
                         r"\A" + (WINDOWS_STAMP if WINDOWS else STAMP) + r" Starting\.\.\.\r\n")
        self.assertEqual(messages[:2], ["Starting...", "Ping localhost successful"])
        self.assertFalse(os.path.exists(os.path.join(w.bin, "lapsewarden.log")))
        self.assert_ends_by_signal_alone(w)

    def test_settings_come_from_beside_the_executable(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=100, alertInterval=5000))
        with open(os.path.join(w.work, "lapsewarden.conf"), "w") as f:
            f.write(settings(host="127.9.9.9"))  # not this one: the working directory's
        w.start()
        messages = w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 3)
        self.assertNotIn("127.9.9.9", " ".join(messages))
        for m in messages[1:]:
            if m.startswith("Last good ping was"):
                elapsed = int(re.fullmatch(r"Last good ping was (-?\d+) ms ago", m).group(1))
                self.assertTrue(80 <= elapsed < 1000, m)  # a tick may be 16 ms coarse
            else:
                self.assertEqual(m, "Ping 127.0.0.1 successful")
        self.assert_ends_by_signal_alone(w)

    def test_folders_named_in_any_letters_hold_the_program_its_settings_and_its_log(self):
        # Letters outside Windows' Western code page: the program's paths pass through the
        # system's "A" calls, which take them as UTF-8.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=100, alertInterval=5000,
                                   metricsFile="метрики.prom"),
                          folders=("監視 Проверка", "журнал 日志"))
        if WINDOWS:
            w.extra_env["LC_ALL"] = "C.UTF-8"  # so that Wine finds the program's Unix path
        w.start()
        messages = w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 2)
        self.assertEqual(messages[0], "Starting...")
        self.assertNotIn("localhost", " ".join(messages))
        self.assertTrue(os.path.exists(os.path.join(w.work, "метрики.prom")), os.listdir(w.work))
        self.assert_ends_by_signal_alone(w)
        check = subprocess.run(w.command() + ["--check"], cwd=w.work, env=w.env(),
                               stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        self.assertIn("監視 Проверка".encode() + (b"\\" if WINDOWS else b"/") +
                      b"lapsewarden.conf (found and read)", check.stdout)
        self.assertIn(b"host = 127.0.0.1 (from the file)", check.stdout)

    @linux_only
    def test_settings_come_from_beside_the_real_executable(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=100, alertInterval=5000))
        with open(os.path.join(w.work, "lapsewarden.conf"), "w") as f:
            f.write(settings(host="127.9.9.9"))  # not this one: the working directory's
        link = os.path.join(w.root, "link-to-lapsewarden")
        os.symlink(w.exe, link)
        w.start()
        w.process.kill()
        w.process.communicate()
        w.process = subprocess.Popen([link], cwd=w.work, env=w.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        messages = w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 3)
        self.assertNotIn("127.9.9.9", " ".join(messages))
        last = [m for m in messages if m.startswith("Last good ping was")]
        for m in last:
            elapsed = int(re.fullmatch(r"Last good ping was (-?\d+) ms ago", m).group(1))
            self.assertTrue(80 <= elapsed < 1000, m)  # a tick may be 16 ms coarse
        self.assertNotIn("No ping for", " ".join(messages))
        self.assert_ends_by_signal_alone(w)

    def test_an_unwritable_log_ends_it_with_the_report_and_status_1(self):
        w = self.watchdog()
        with open(w.log_path, "wb") as f:
            f.write(b"earlier\r\n")
        os.chmod(w.log_path, 0o444)
        w.start()
        status, out, err = w.finish()
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        match = report_pattern().match(err.decode())
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), "EInOutError")
        self.assertNotEqual(match.group(2), "00000000")
        self.assertEqual(match.group(3), "File access denied.")
        self.assertEqual(w.log(), b"earlier\r\n")

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root for a mount namespace")
    def test_without_proc_the_settings_are_still_found_or_their_absence_said(self):
        hide_proc = ["unshare", "-m", "--propagation", "private", "sh", "-c",
                     'mount -t tmpfs none /proc && exec "$@"', "sh"]
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=20, alertInterval=100000))
        w.start(hide_proc)
        w.wait_for(lambda m: "Could not ping 0.0.0.0 :-(" in m)
        status, out, err = w.stop()
        self.assertEqual((status, out, without_sanitizer_notes(err)), (-signal.SIGTERM, b"", b""))
        # Started from a descriptor, the path exec was given is /dev/fd/N, which cannot be
        # resolved without /proc: the defaults stand, and one line says why.
        w = self.watchdog(settings(host="0.0.0.0"))
        w.start(hide_proc + [sys.executable, "-c",
                             "import os, sys; os.execve(os.open(sys.argv[1], os.O_RDONLY), "
                             "sys.argv[1:], os.environ)"])
        w.wait_for(lambda m: "Ping localhost successful" in m or "Could not ping localhost :-(" in m)
        status, out, err = w.stop()
        self.assertEqual((status, out), (-signal.SIGTERM, b""))
        self.assertEqual(without_sanitizer_notes(err),
                         b"lapsewarden: the executable's path cannot be found, so "
                              b"lapsewarden.conf is not read and the defaults stand\n")

    @linux_only
    def test_a_service_manager_is_told_ready_the_timeout_and_each_cycle(self):
        import socket
        for abstract in (False, True):
            w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
            name = ("@lapsewarden-test-%d" % os.getpid() if abstract
                    else os.path.join(w.root, "notify.sock"))
            listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
            self.addCleanup(listener.close)
            listener.bind("\0" + name[1:] if abstract else name)
            listener.settimeout(60)
            env = w.env()
            env.update(NOTIFY_SOCKET=name, WATCHDOG_USEC="30000000")
            w.process = subprocess.Popen(w.command(), cwd=w.work, env=env,
                                         stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                         stderr=subprocess.PIPE)
            messages = [listener.recv(4096).decode() for _ in range(4)]
            self.assert_ends_by_signal_alone(w)
            self.assertEqual(messages[0], "READY=1", name)
            # twice (the 5000 ms failure pause + 1000 ms echo + 15000 ms margin)
            self.assertEqual(messages[1], "WATCHDOG_USEC=42000000", name)
            for cycle in messages[2:]:
                self.assertRegex(cycle, r"\ASTATUS=127\.0\.0\.1 answered 0 s ago( \(round trip "
                                        r"\d+\.\d{3} ms\))?\nWATCHDOG=1\Z")

    def notify_listener(self, w):
        import socket
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(listener.close)
        name = os.path.join(w.root, "notify.sock")
        listener.bind(name)
        listener.settimeout(1.5)
        return listener, name

    def start_under_manager(self, w, name, extra=None, own_watchdog_pid=False, outer=()):
        env = w.env()
        env.update(NOTIFY_SOCKET=name, WATCHDOG_USEC="30000000", **(extra or {}))
        # sh passes its own pid on, which exec makes the program's. A session of its own, as a
        # service manager starts it: no controlling terminal.
        prefix = (["sh", "-c", 'WATCHDOG_PID=$$ exec "$@"', "sh"] if own_watchdog_pid else [])
        w.process = subprocess.Popen(list(outer) + prefix + w.command(), cwd=w.work, env=env,
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, start_new_session=True)

    def received(self, listener):
        import socket
        messages = []
        try:
            while len(messages) < 100:
                messages.append(listener.recv(4096).decode())
        except socket.timeout:
            pass
        return messages

    @linux_only
    def test_the_service_manager_hears_nothing_before_the_start_line_nor_when_not_its_own(self):
        # A log that refuses the start line: no READY=1.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=20))
        with open(w.log_path, "wb") as f:
            f.write(b"kept\r\n")
        os.chmod(w.log_path, 0o444)
        listener, name = self.notify_listener(w)
        self.start_under_manager(w, name)
        status, _, _ = w.finish()
        self.assertEqual(status, 1)
        self.assertEqual(self.received(listener), [])

        # WATCHDOG_PID of another process: the variables were inherited, nothing is sent.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=20))
        listener, name = self.notify_listener(w)
        self.start_under_manager(w, name, {"WATCHDOG_PID": "1"})
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 5)
        self.assertEqual(self.received(listener), [])
        self.assert_ends_by_signal_alone(w)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root for a namespace")
    def test_the_interface_reaches_the_probe(self):
        # In a namespace of its own, where lo is the only interface.
        for interface, line in (("nosuch0", "Could not ping 127.0.0.1 :-("),
                                ("lo", "Ping 127.0.0.1 successful")):
            w = self.watchdog(settings(host="127.0.0.1", interface=interface,
                                       normalPingInterval=20, failurePingInterval=20,
                                       alertInterval=100000))
            w.start(["unshare", "-n", "sh", "-c", 'ip link set lo up && exec "$@"', "sh"])
            messages = w.wait_for(lambda m: m.count(line) >= 3)
            self.assert_ends_by_signal_alone(w)
            probes = [m for m in messages if "ping 127.0.0.1" in m.lower()]
            self.assertEqual(set(probes), {line}, interface)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root for a namespace")
    def test_the_probe_waits_as_long_as_probe_timeout_says(self):
        # A host whose answers take 300 ms: the kernel's own echo replies off in a namespace of
        # the test's own, and a responder of the test's own that answers late.
        responder = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "delayed_echo_responder.py")
        for timeout, line in (("1000", "Ping 127.0.0.1 successful"),
                              ("100", "Could not ping 127.0.0.1 :-(")):
            w = self.watchdog(settings(host="127.0.0.1", probeTimeout=timeout,
                                       normalPingInterval=50, failurePingInterval=50,
                                       alertInterval=100000, metricsFile="m.prom"))
            pidfile = os.path.join(w.root, "responder.pid")
            script = ('ip link set lo up && sysctl -qw net.ipv4.icmp_echo_ignore_all=1 && '
                      '{ "%s" "%s" 0.3 20 "%s" </dev/null >/dev/null 2>&1 & } && i=0 && '
                      'while [ ! -s "%s" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done && '
                      'exec "$@"' % (sys.executable, responder, pidfile, pidfile))
            w.start(["unshare", "-n", "sh", "-c", script, "sh"])
            self.addCleanup(lambda p=pidfile: subprocess.run(
                ["sh", "-c", '[ -s "$0" ] && kill "$(cat "$0")"', p], check=False))
            messages = w.wait_for(lambda m: m.count(line) >= 2)
            self.assert_ends_by_signal_alone(w)
            probes = [m for m in messages if "ping 127.0.0.1" in m.lower()]
            self.assertEqual(set(probes), {line}, timeout)
            # The round trip measured from sending to the late reply.
            with open(os.path.join(w.work, "m.prom")) as f:
                last = re.search(r"^lapsewarden_last_rtt_seconds\{[^}]*\} (\S+)$", f.read(), re.M)
            if timeout == "1000":
                self.assertIsNotNone(last)
                self.assertTrue(0.3 <= float(last.group(1)) < 0.9, last.group(1))
            else:
                self.assertIsNone(last)  # no answer, no round trip

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root for a namespace")
    def test_a_failing_link_is_judged_over_its_window(self):
        # A responder of the test's own answers by a pattern, the kernel's echo replies off: the
        # degraded program starts once two windows of judgements agree the pattern crosses, and
        # once more, as restored, two windows after it ends; a late link likewise by its
        # latency; nothing without the keys.
        responder = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                 "delayed_echo_responder.py")
        record = "sh -c 'echo \"$LAPSEWARDEN_EVENT $LAPSEWARDEN_HOST $LAPSEWARDEN_LOSS_PERCENT " \
                 "$LAPSEWARDEN_RTT_MS\" >> events.txt'"
        cases = [
            # (what, keys, delay, the pattern then the one that ends it, events expected)
            ("every third answered", dict(lossAlarmPercent=50, lossWindow=6), 0, "every 3",
             "all", [r"degraded 127\.0\.0\.1 66 \d+(\.\d+)?", r"restored 127\.0\.0\.1 0 \d+(\.\d+)?"]),
            ("each 300 ms late", dict(latencyAlarm=200, lossWindow=3), 0.3, "all", "all",
             [r"degraded 127\.0\.0\.1 0 3\d\d(\.\d+)?"]),
            ("without the keys", {}, 0, "every 3", "all", []),
        ]
        for what, keys, delay, pattern, after, expected in cases:
            w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=20,
                                       failurePingInterval=20, alertInterval=100000,
                                       probeTimeout=600, degradedProgram=record, **keys))
            pidfile = os.path.join(w.root, "responder.pid")
            patternfile = os.path.join(w.root, "pattern")
            with open(patternfile, "w") as f:
                f.write(pattern)
            script = ('ip link set lo up && sysctl -qw net.ipv4.icmp_echo_ignore_all=1 && '
                      '{ "%s" "%s" %s 120 "%s" "%s" </dev/null >/dev/null 2>&1 & } && i=0 && '
                      'while [ ! -s "%s" ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done && '
                      'exec "$@"' % (sys.executable, responder, delay, pidfile, patternfile,
                                     pidfile))
            w.start(["unshare", "-n", "sh", "-c", script, "sh"])
            self.addCleanup(lambda p=pidfile: subprocess.run(
                ["sh", "-c", '[ -s "$0" ] && kill "$(cat "$0")"', p], check=False))
            events = os.path.join(w.work, "events.txt")

            def lines():
                try:
                    with open(events) as f:
                        return f.read().splitlines()
                except FileNotFoundError:
                    return []
            if expected:
                # The first event, then the pattern ends: the second once the window is good.
                w.wait_for(lambda m: len(lines()) >= 1)
                with open(patternfile, "w") as f:
                    f.write(after)
                w.wait_for(lambda m: len(lines()) >= len(expected) and
                           sum(1 for l in m if l.startswith("Ping 127.0.0.1")) >= 12)
            else:
                w.wait_for(lambda m: sum(1 for l in m if l.startswith("Could not ping")) >= 8)
            messages = w.wait_for(lambda m: True)
            self.assert_ends_by_signal_alone(w)
            time.sleep(0.2)  # the last program's one line
            got = lines()
            self.assertEqual(len(got), len(expected), (what, got))
            for line, pattern_ in zip(got, expected):
                self.assertRegex(line, r"\A" + pattern_ + r"\Z", what)
            verdicts = [m for m in messages if m.startswith("Link to ")]
            self.assertEqual(len(verdicts), len(expected), (what, verdicts))
            if expected:
                self.assertRegex(verdicts[0], r"\ALink to 127\.0\.0\.1 degraded: \d+% loss, "
                                              r"[\d.]+ ms average round trip over the last \d "
                                              r"probes\Z")

    @linux_only
    def test_the_status_is_there_before_the_first_pause_ends(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=60000))
        listener, name = self.notify_listener(w)
        listener.settimeout(60)
        self.start_under_manager(w, name)
        messages = [listener.recv(4096).decode() for _ in range(3)]
        self.assert_ends_by_signal_alone(w)
        self.assertEqual(messages[0], "READY=1")
        self.assertRegex(messages[2], r"\ASTATUS=127\.0\.0\.1 answered 0 s ago( \(round trip "
                                      r"\d+\.\d{3} ms\))?\nWATCHDOG=1\Z")

    @linux_only
    def test_started_programs_inherit_nothing_of_the_service_manager(self):
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=20, alertInterval=30,
                                   beepLength=0, runProgramRepeat=-1,
                                   runProgram="sh -c 'env > env.txt'"))
        listener, name = self.notify_listener(w)
        self.start_under_manager(w, name, own_watchdog_pid=True)
        w.wait_for(lambda m: "Launched sh -c 'env > env.txt'" in m)
        path = os.path.join(w.work, "env.txt")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if os.path.exists(path):
                with open(path) as f:
                    if f.read().endswith("\n"):
                        break
            time.sleep(0.02)
        # Ended from outside; the listener that reads only at the end may have filled up,
        # which the watchdog says and goes on.
        status, out, err = w.stop()
        self.assertEqual((status, out), (-signal.SIGTERM, b""))
        self.assertIn(without_sanitizer_notes(err), (b"", b"lapsewarden: the service manager's "
                      b"socket (NOTIFY_SOCKET) takes no more messages; they are dropped while it "
                      b"is full\n"))
        with open(path) as f:
            names = [line.split("=", 1)[0] for line in f.read().splitlines()]
        self.assertIn("LAPSEWARDEN_EVENT", names)
        for variable in ("NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"):
            self.assertNotIn(variable, names)
        # The watchdog itself was told: the variables were its own.
        self.assertIn("READY=1", self.received(listener))

    def start_with_journal(self, w, extra=(), env=None, outer=()):
        """Starts it in a private mount namespace whose /run holds a datagram socket of the
        test's own at the journal's place; returns the file its datagrams go to."""
        sink = os.path.join(os.path.dirname(os.path.abspath(__file__)), "datagram_sink.py")
        out = os.path.join(w.root, "journal.out")
        script = ('mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/journal && '
                  '{ "%s" "%s" /run/systemd/journal/socket "%s" 20 %s </dev/null >/dev/null '
                  '2>&1 & } && i=0 && while [ ! -S /run/systemd/journal/socket ] && '
                  '[ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done && exec "$@"'
                  % (sys.executable, sink, out, " ".join(extra)))
        w.process = subprocess.Popen(
            list(outer) + ["unshare", "-m", "--propagation", "private", "sh", "-c", script, "sh"] +
            w.command(), cwd=w.work, env=env or w.env(), stdin=subprocess.DEVNULL,
            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return out

    @staticmethod
    def entries(out):
        try:
            with open(out, "rb") as f:
                chunks = f.read().split(b"--\n")
        except FileNotFoundError:
            return []
        return [dict(l.split("=", 1) for l in c.decode().splitlines() if "=" in l)
                for c in chunks if c]

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root for a mount namespace")
    def test_log_lines_reach_the_journal_with_their_priority_and_fields(self):
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=50, alertInterval=120,
                                   beepLength=0, runProgram="true", journal=1))
        out = self.start_with_journal(w)
        w.wait_for(lambda m: "Launched true" in m)
        deadline = time.monotonic() + 5
        while not any(e.get("MESSAGE") == "Launched true" for e in self.entries(out)):
            self.assertLess(time.monotonic(), deadline, self.entries(out))
            time.sleep(0.05)
        _, _, err = w.stop()
        self.assertEqual(without_sanitizer_notes(err), b"")
        entries = self.entries(out)
        messages, _ = w.lines()  # the log file as always: every line whole, with its stamp
        self.assertEqual([e["MESSAGE"] for e in entries], messages[:len(entries)])
        for e in entries:
            self.assertEqual(e["SYSLOG_IDENTIFIER"], "lapsewarden")
            self.assertEqual(e["LAPSEWARDEN_HOST"], "0.0.0.0")
        by_message = {e["MESSAGE"]: e for e in entries}
        self.assertEqual(by_message["Starting..."]["PRIORITY"], "6")
        self.assertEqual(by_message["Could not ping 0.0.0.0 :-("]["PRIORITY"], "4")
        alarm = next(e for e in entries if e["MESSAGE"].startswith("No ping for"))
        self.assertEqual((alarm["PRIORITY"], alarm["LAPSEWARDEN_EVENT"]), ("4", "alarm"))
        self.assertEqual(by_message["Launched true"]["LAPSEWARDEN_EVENT"], "alarm")
        self.assertNotIn("LAPSEWARDEN_EVENT", by_message["Starting..."])

        # Outside a service manager and without the key: nothing goes there.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=20, beepLength=0))
        out = self.start_with_journal(w)
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 3)
        self.assert_ends_by_signal_alone(w)
        self.assertEqual(self.entries(out), [])

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root for namespaces")
    def test_the_journal_shows_each_outage_to_its_end_as_notices(self):
        in_ns = self.own_network_namespace("lapsewarden-notice")
        # One command line for both programs, as the guide's mail recipe has it.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=100,
                                   failurePingInterval=100, alertInterval=250, beepLength=0,
                                   runProgram="true", recoveryProgram="true",
                                   runProgramRepeat=-1, journal=1))
        out = self.start_with_journal(w, outer=in_ns)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "down"], check=True)
        w.wait_for(lambda m: "Launched true" in m)
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        w.wait_for(lambda m: m.count("Launched true") == 2)
        deadline = time.monotonic() + 60
        while sum(e.get("MESSAGE") == "Launched true" for e in self.entries(out)) < 2:
            self.assertLess(time.monotonic(), deadline, self.entries(out))
            time.sleep(0.05)
        w.stop()
        notices = [(e["MESSAGE"], e.get("LAPSEWARDEN_EVENT")) for e in self.entries(out)
                   if int(e["PRIORITY"]) <= 5]
        # The outage from its first silence to its end, and nothing of the quiet cycles.
        self.assertEqual(notices[0], ("Could not ping 127.0.0.1 :-(", None))
        self.assertTrue(any(m.startswith("No ping for") and e == "alarm" for m, e in notices),
                        notices)
        self.assertNotIn(("Launched true", "alarm"), notices)  # an alarm program's start: info
        self.assertEqual(notices[-2:], [("Ping 127.0.0.1 successful", "recovery"),
                                        ("Launched true", "recovery")])

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root for namespaces")
    def test_the_guides_mail_recipe_sends_one_mail_down_and_one_back(self):
        # The recipe's settings and script verbatim; its SMTP client a stand-in on the PATH that
        # keeps each mail it is given, with its arguments.
        readme = guide_text()
        block = re.search(r"^    host=192\.0\.2\.1\n    runProgram=/usr/local/bin/lapsewarden-mail"
                          r"\n(?:    .*\n)+", readme, re.M).group(0)
        lines = [line[4:] for line in block.splitlines()]
        script = re.search(r"^    #!/bin/sh\n    # /usr/local/bin/lapsewarden-mail\n(?:    .*\n)+",
                           readme, re.M).group(0)
        in_ns = self.own_network_namespace("lapsewarden-mail")
        w = self.watchdog()
        tools = os.path.join(w.root, "tools")
        os.mkdir(tools)
        mailer = os.path.join(tools, "lapsewarden-mail")
        with open(mailer, "w") as f:
            f.write("".join(line[4:] + "\n" for line in script.splitlines()))
        with open(os.path.join(tools, "msmtp"), "w") as f:
            f.write('#!/bin/sh\n{ echo "ARGS $*"; cat; echo END; } >> "%s"\n'
                    % os.path.join(w.root, "mails.txt"))
        for tool in ("lapsewarden-mail", "msmtp"):
            os.chmod(os.path.join(tools, tool), 0o755)
        text = "\n".join(l.replace("/usr/local/bin/lapsewarden-mail", mailer) for l in lines)
        text = text.replace("host=192.0.2.1", "host=127.0.0.1")
        with open(os.path.join(w.bin, "lapsewarden.conf"), "w") as f:
            f.write("[main]\n" + text + "\nnormalPingInterval=100\nfailurePingInterval=100\n"
                    "alertInterval=250\nbeepLength=0\n")
        w.extra_env = {"PATH": tools + ":" + os.environ.get("PATH", "/usr/bin:/bin")}
        w.start(in_ns)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "down"], check=True)
        w.wait_for(lambda m: "Launched " + mailer in m)
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        w.wait_for(lambda m: m.count("Launched " + mailer) == 2)
        mails = []
        for _ in range(600):
            try:
                with open(os.path.join(w.root, "mails.txt")) as f:
                    mails = f.read().split("END\n")[:-1]
            except FileNotFoundError:
                pass
            if len(mails) == 2:
                break
            time.sleep(0.1)
        self.assert_ends_by_signal_alone(w)
        self.assertEqual(len(mails), 2, mails)
        for mail, event in zip(mails, ("alarm", "recovery")):
            self.assertIn("ARGS --host=smtp.example.org --from=lapsewarden@example.org "
                          "admin@example.org\n", mail)
            self.assertIn("To: admin@example.org\nSubject: lapsewarden: 127.0.0.1 %s\n\n"
                          % event, mail)
            self.assertRegex(mail, r"\n\d+ ms without an answer\n")

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root for a mount namespace")
    def test_a_journal_that_does_not_read_never_stops_the_watch(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=1, beepLength=0,
                                   journal=1))
        self.start_with_journal(w, extra=["deaf"])
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 300, seconds=300,
                   progress=lambda m: m.count("Ping 127.0.0.1 successful"))
        _, _, err = w.stop()
        lines = without_sanitizer_notes(err).decode().splitlines()
        self.assertEqual(len(lines), 1, lines)
        self.assertTrue(lines[0].startswith("lapsewarden: the journal takes no entry ("), lines)

    @linux_only
    def test_sighup_reads_the_settings_again_in_the_same_process(self):
        import socket
        import threading
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
        listener, name = self.notify_listener(w)
        listener.settimeout(0.2)
        told, done = [], threading.Event()

        def collect():  # read as a service manager does, so that the queue never fills
            while not done.is_set():
                try:
                    told.append(listener.recv(4096).decode())
                except socket.timeout:
                    pass
        collector = threading.Thread(target=collect)
        collector.start()
        self.addCleanup(lambda: (done.set(), collector.join()))
        self.start_under_manager(w, name)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        conf = os.path.join(w.bin, "lapsewarden.conf")
        with open(conf, "w") as f:
            f.write(settings(host="127.0.0.2", normalPingInterval=50, beepLength=0))
        os.kill(w.process.pid, signal.SIGHUP)
        w.wait_for(lambda m: m.count("Ping 127.0.0.2 successful") >= 2)
        self.assertIsNone(w.process.poll())  # the same process

        # Settings a start would refuse: the watch goes on with the ones it had, and says why.
        with open(conf, "w") as f:
            f.write(settings(host="127.0.0.3", normalPingInterval=-5))
        os.kill(w.process.pid, signal.SIGHUP)
        before = w.lines()[0].count("Ping 127.0.0.2 successful")
        messages = w.wait_for(lambda m: m.count("Ping 127.0.0.2 successful") >= before + 3)
        self.assertNotIn("127.0.0.3", " ".join(messages))
        self.assertEqual(messages.count("Starting..."), 1)  # one start line for the process
        _, _, err = w.stop()
        self.assertEqual(without_sanitizer_notes(err).decode(),
                         "lapsewarden: the settings read again watch 127.0.0.2 instead of "
                         "127.0.0.1; the watch of 127.0.0.1 ends and 127.0.0.2 is watched "
                         "afresh\n"
                         "lapsewarden: the settings read again are refused (normalPingInterval is "
                         "-5 in %s, but a pause cannot be negative); the watch goes on with the "
                         "settings it had\n" % os.path.realpath(conf))
        done.set()
        collector.join()
        reloading = [m for m in told if m.startswith("RELOADING=1\nMONOTONIC_USEC=")]
        self.assertEqual(len(reloading), 2, told)
        # Each reload ends with READY=1 again (the refused one after its status).
        after = told[told.index(reloading[0]):]
        self.assertIn("READY=1", after)
        self.assertIn("STATUS=reload refused: normalPingInterval is -5 in %s, but a pause "
                      "cannot be negative" % os.path.realpath(conf), told)

    @linux_only
    def test_a_reload_the_defaults_would_stand_for_keeps_the_watch(self):
        # A watch that had its settings from a file keeps them when the file read again is
        # missing, empty or without [main], or its keys all stand outside the first [main]
        # (a block pasted with its own [main], a section misspelt): it never moves to
        # localhost, and says why each time.
        conf_text = settings(host="127.0.0.1", normalPingInterval=50, beepLength=0)
        w = self.watchdog(conf_text)
        conf = os.path.join(w.bin, "lapsewarden.conf")
        w.start()
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        refusals = [
            ("missing", None, "the settings file is missing"),
            ("empty", "", "the settings file has no [main] section"),
            ("[mian]", "[mian]\nhost=localhost\n",
             "the file has no [main] section, only [mian], whose 1 key line (host) the reader "
             "does not take, so every key takes its default and the host watched is localhost; "
             "did you mean [main] for [mian]?"),
            ("a second [main]", "[main]\n;host=localhost\n[main]\nhost=localhost\n",
             "the first [main] section holds no key: the file's 1 key line (host) stands after "
             "it, in a later [main] or before any section, where the reader takes none, so every "
             "key takes its default and the host watched is localhost; the reader takes only the "
             "first [main]: put the keys there"),
        ]
        for what, text, why in refusals:
            if text is None:
                os.remove(conf)
            else:
                with open(conf, "w") as f:
                    f.write(text)
            os.kill(w.process.pid, signal.SIGHUP)
            before = w.lines()[0].count("Ping 127.0.0.1 successful")
            # Two readings 250 ms apart, then the watch goes on: a few more answers.
            messages = w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= before + 12)
            self.assertNotIn("Ping localhost successful", messages, what)
        self.assertEqual(w.lines()[0].count("Starting..."), 1)
        self.assertIsNone(w.process.poll())
        _, _, err = w.stop()
        self.assertEqual(without_sanitizer_notes(err).decode(), "".join(
            "lapsewarden: the settings read again are refused (%s); the watch goes on with the "
            "settings it had\n" % why for _, _, why in refusals))

    @linux_only
    def test_a_reload_of_a_file_too_large_to_hold_keeps_the_watch(self):
        # A sparse file of a terabyte in the settings' place: its text cannot be held, and the
        # reload is refused rather than the watch ended. Only where the system refuses such an
        # allocation (no overcommit of everything) and no sanitizer stands in for the allocator.
        with open("/proc/sys/vm/overcommit_memory") as f:
            if f.read().strip() == "1":
                self.skipTest("this system would grant the allocation")
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
        with open(w.exe, "rb") as f:
            if b"__asan_init" in f.read():
                self.skipTest("the sanitizer's allocator ends the program instead")
        conf = os.path.join(w.bin, "lapsewarden.conf")
        w.start()
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        os.remove(conf)
        with open(conf, "wb") as f:
            f.truncate(1 << 40)
        os.kill(w.process.pid, signal.SIGHUP)
        before = w.lines()[0].count("Ping 127.0.0.1 successful")
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= before + 12)
        self.assertIsNone(w.process.poll())
        _, _, err = w.stop()
        self.assertEqual(err.decode(), "lapsewarden: the settings read again are refused (the "
                         "settings file is too large to be read); the watch goes on with the "
                         "settings it had\n")

    def own_network_namespace(self, prefix, loopback_up=True):
        """A network namespace of the test's own with loopback up (or down, as a new one has
        it), removed again at the end; the command prefix that runs in it."""
        name = "%s-%d" % (prefix, os.getpid())
        subprocess.run(["ip", "netns", "add", name], check=True)
        self.addCleanup(subprocess.run, ["ip", "netns", "del", name], capture_output=True)
        in_ns = ["ip", "netns", "exec", name]
        if loopback_up:
            subprocess.run(in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        return in_ns

    def three_targets(self):
        """Three targets on loopback in a namespace of the test's own, and a way to silence
        one: taken away, it is routed to a neighbour that is never there (a veth pair's far end
        drops what is not its own), so that its probe waits the whole time-out. Returns the
        targets, the command prefix that runs in the namespace, and silence(target, silent)."""
        in_ns = self.own_network_namespace("lwmt")
        ns = in_ns[-1]
        targets = ["192.0.2.1", "192.0.2.2", "192.0.2.3"]
        for command in (["link", "add", "v0", "type", "veth", "peer", "name", "v1"],
                        ["link", "set", "v0", "up"], ["link", "set", "v1", "up"],
                        ["addr", "add", "198.51.100.1/30", "dev", "v0"],
                        ["neigh", "add", "198.51.100.2", "lladdr", "02:00:00:00:00:02", "dev", "v0",
                         "nud", "permanent"],
                        ["route", "add", "192.0.2.0/24", "via", "198.51.100.2", "dev", "v0"]):
            subprocess.run(["ip", "-n", ns] + command, check=True)

        def silence(target, silent):
            subprocess.run(["ip", "-n", ns, "addr", "del" if silent else "add", target + "/32",
                            "dev", "lo"], check=True)
        for target in targets:
            silence(target, False)
        if WINDOWS:
            # Wine's echo service runs in the wineserver's first process: it must start in the
            # namespace, and the runs after this one outside it again.
            end_wineserver()
            self.addCleanup(end_wineserver)
        return targets, in_ns, silence

    def watch_of_targets(self, targets, in_ns, **keys):
        w = self.watchdog(settings(host=targets[0], moreHosts=" ".join(targets[1:]),
                                   normalPingInterval=100, failurePingInterval=100,
                                   probeTimeout=1000, beepLength=0, **keys))
        w.start(in_ns)
        w.wait_for(lambda m: all(("Ping %s successful" % t) in m for t in targets))
        return w

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root for a namespace")
    def test_a_watch_of_three_targets_follows_the_group(self):
        targets, in_ns, silence = self.three_targets()
        record = ("sh -c 'echo \"$LAPSEWARDEN_EVENT|$LAPSEWARDEN_HOST|$LAPSEWARDEN_HOSTS|"
                  "$LAPSEWARDEN_ANSWERED\" >> events.txt'")

        def watch(needed):
            return self.watch_of_targets(targets, in_ns, hostsNeeded=needed,
                                         alertInterval=1500, runProgram=record,
                                         recoveryProgram=record, runProgramRepeat=-1)

        def events(w):
            path = os.path.join(w.work, "events.txt")
            if not os.path.exists(path):
                return []
            with open(path) as f:
                return f.read().splitlines()

        # One silent with one needed: its lines, and no outage.
        w = watch(1)
        silence(targets[1], True)
        w.wait_for(lambda m: m.count("Could not ping 192.0.2.2 :-(") >= 4)
        messages = w.lines()[0]
        self.assertFalse(any(m.startswith("No ping for") for m in messages), messages)
        self.assertEqual(events(w), [])
        w.stop()
        silence(targets[1], False)

        # Two silent with two needed: one alarm, told who answered; all back: one recovery.
        w = watch(2)
        silence(targets[1], True)
        silence(targets[2], True)
        w.wait_for(lambda m: "Launched " + record in m)
        self.wait_for_file_lines(w, events, 1)
        silence(targets[1], False)
        silence(targets[2], False)
        w.wait_for(lambda m: m.count("Launched " + record) >= 2)
        self.wait_for_file_lines(w, events, 2)
        messages = w.lines()[0]
        w.stop()
        hosts = " ".join(targets)
        told = events(w)
        self.assertEqual(told[0], "alarm|192.0.2.1|%s|192.0.2.1" % hosts)
        # The two come back a moment apart: the answer that ends the outage may be two
        # targets' or three.
        event, host, every, answered = told[1].split("|")
        self.assertEqual((event, host, every), ("recovery", "192.0.2.1", hosts))
        self.assertIn(answered, (hosts, "192.0.2.1 192.0.2.2", "192.0.2.1 192.0.2.3"))
        self.assertEqual(len(told), 2, told)
        self.assertEqual(messages.count("Launched " + record), 2, messages)

    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root for a namespace")
    def test_three_silent_targets_cost_one_time_out_a_cycle(self):
        # The shortest step of "Last good ping was" over several cycles is one cycle's length:
        # the time-out, waited for all three at once, and the pause.
        targets, in_ns, silence = self.three_targets()
        w = self.watch_of_targets(targets, in_ns, alertInterval=100000)
        for target in targets:
            silence(target, True)

        def elapsed(m):
            last_answer = max(i for i, x in enumerate(m) if x.startswith("Ping "))
            return [int(re.match(r"Last good ping was (\d+) ms ago", x).group(1))
                    for x in m[last_answer:] if x.startswith("Last good ping was")]
        messages = w.wait_for(lambda m: len(elapsed(m)) >= 6, seconds=120)
        w.stop()
        seen = elapsed(messages)
        step = min(b - a for a, b in zip(seen, seen[1:]))
        self.assertGreaterEqual(step, 1000, seen)  # each cycle waited its time-out
        self.assertLess(step, 2000, seen)  # one time-out and the pause, not three
        for target in targets:
            self.assertIn("Could not ping %s :-(" % target, messages)

    def wait_for_file_lines(self, w, lines_of, count, seconds=60.0):
        """Waits until lines_of(w) has count lines: a started program writes them soon after."""
        deadline = time.monotonic() + seconds
        while len(lines_of(w)) < count and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertGreaterEqual(len(lines_of(w)), count, lines_of(w))

    def start_reloadable(self, w, outer=()):
        """Starts it under a service manager whose socket is read all along, so that SIGHUP
        is a reload and the queue never fills."""
        import socket
        import threading
        listener, name = self.notify_listener(w)
        listener.settimeout(0.2)
        done = threading.Event()

        def collect():
            while not done.is_set():
                try:
                    listener.recv(4096)
                except socket.timeout:
                    pass
        collector = threading.Thread(target=collect)
        collector.start()
        self.addCleanup(lambda: (done.set(), collector.join()))
        self.start_under_manager(w, name, outer=outer)

    def reload_with(self, w, text):
        with open(os.path.join(w.bin, "lapsewarden.conf"), "w") as f:
            f.write(text)
        os.kill(w.process.pid, signal.SIGHUP)

    @linux_only
    def test_a_metrics_file_given_up_by_a_reload_is_removed(self):
        def conf(**metrics):
            return settings(host="127.0.0.1", normalPingInterval=50, beepLength=0, **metrics)
        w = self.watchdog(conf(metricsFile="a/m.prom"))
        for folder in ("a", "b"):
            os.mkdir(os.path.join(w.work, folder))
        first, second = (os.path.join(w.work, f, "m.prom") for f in ("a", "b"))
        self.start_reloadable(w)
        w.wait_for(lambda m: os.path.exists(first))
        self.reload_with(w, conf(metricsFile="b/m.prom"))
        w.wait_for(lambda m: os.path.exists(second))
        self.assertFalse(os.path.exists(first))
        self.reload_with(w, conf())
        w.wait_for(lambda m: not os.path.exists(second))
        before = w.lines()[0].count("Ping 127.0.0.1 successful")
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= before + 3)
        self.assert_ends_by_signal_alone(w)
        self.assertEqual(os.listdir(os.path.join(w.work, "a")), [])
        self.assertEqual(os.listdir(os.path.join(w.work, "b")), [])

    @linux_only
    def test_the_start_time_in_the_metrics_is_the_watchdogs_through_reloads(self):
        def conf(host):
            return settings(host=host, normalPingInterval=50, beepLength=0, metricsFile="m.prom")
        w = self.watchdog(conf("127.0.0.1"))
        path = os.path.join(w.work, "m.prom")

        def figures():
            try:
                with open(path) as f:
                    text = f.read()
            except OSError:
                return None
            start = re.search(r"^lapsewarden_start_time_seconds(?:\{[^}]*\})? (\S+)$", text, re.M)
            return (start.group(1) if start else None, 'host="127.0.0.2"' in text)
        self.start_reloadable(w)
        w.wait_for(lambda m: (figures() or (None,))[0] is not None)
        started = figures()[0]
        # Long enough that a start taken again would show: the figure has millisecond digits.
        time.sleep(0.05)
        for host in ("127.0.0.1", "127.0.0.2"):  # the same host, then another
            self.reload_with(w, conf(host))
            w.wait_for(lambda m: m.count("Ping %s successful" % host) >= 2 and
                       (figures() or (None, False))[1] == (host == "127.0.0.2"))
            self.assertEqual(figures()[0], started)
        status, _, err = w.stop()
        self.assertEqual(status, -signal.SIGTERM)
        self.assertEqual(err.decode().count("\n"), 1, err)  # the other host's watch begun
        self.assertIn("watch 127.0.0.2 instead of 127.0.0.1", err.decode())

    @linux_only
    def test_reloads_in_an_outage_go_on_with_its_silence_and_its_alarm(self):
        command = "sh -c 'echo $LAPSEWARDEN_ALARM_COUNT >> alarms.txt'"
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=200, alertInterval=1000,
                                   beepLength=0, runProgram=command, runProgramRepeat=-1))
        self.start_reloadable(w)
        w.wait_for(lambda m: "Could not ping 0.0.0.0 :-(" in m)
        # Reloads more often than the alert interval: the silence goes on growing through them
        # and the alarm comes, its program started once for the whole outage.
        deadline = time.monotonic() + 120
        while time.monotonic() < deadline:
            os.kill(w.process.pid, signal.SIGHUP)
            time.sleep(0.3)
            messages, _ = w.lines()
            if sum(m.startswith("No ping for") for m in messages) >= 3:
                break
        messages, _ = w.lines()
        self.assert_ends_by_signal_alone(w)
        silences = [int(m.split()[4]) for m in messages if m.startswith("Last good ping was")]
        self.assertEqual(silences, sorted(silences), silences)
        self.assertGreater(silences[-1], 1000)
        self.assertGreaterEqual(sum(m.startswith("No ping for") for m in messages), 3, messages)
        self.assertEqual(messages.count("Launched " + command), 1, messages)

    @linux_only
    def test_a_reload_ends_the_pause_and_the_next_probe_has_the_new_settings(self):
        # A ten-minute pause: only a reload that ends it brings the new host within the wait.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=600000, beepLength=0))
        self.start_reloadable(w)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        self.reload_with(w, settings(host="127.0.0.2", normalPingInterval=600000, beepLength=0))
        messages = w.wait_for(lambda m: "Ping 127.0.0.2 successful" in m, seconds=120)
        w.stop()
        # The cycle the reload cut short ended as after a whole pause: its silence line first.
        cut = messages.index("Ping 127.0.0.2 successful")
        self.assertRegex(messages[cut - 1], r"\ALast good ping was \d+ ms ago\Z")
        self.assertEqual(messages.count("Ping 127.0.0.1 successful"), 1)

    @linux_only
    def test_a_reload_does_not_take_a_settings_file_half_written(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
        self.start_reloadable(w)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        # Written in place, as an editor may: the first part, the reload, then the rest.
        with open(os.path.join(w.bin, "lapsewarden.conf"), "w") as f:
            f.write("[main]\nhost=12")
            f.flush()
            os.kill(w.process.pid, signal.SIGHUP)
            time.sleep(0.04)
            f.write("7.0.0.2\nnormalPingInterval=50\nbeepLength=0\n")
        messages = w.wait_for(lambda m: "Ping 127.0.0.2 successful" in m)
        _, _, err = w.stop()
        self.assertNotIn("Could not ping 12 :-(", messages)
        self.assertEqual(without_sanitizer_notes(err).decode(),
                         "lapsewarden: the settings read again watch 127.0.0.2 instead of "
                         "127.0.0.1; the watch of 127.0.0.1 ends and 127.0.0.2 is watched "
                         "afresh\n")

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip") and shutil.which("nft"),
                         "needs root for a network namespace with a firewall of its own")
    def test_a_reload_a_to_b_to_a_gives_one_recovery_for_the_outage_open_at_its_end(self):
        in_ns = self.own_network_namespace("lapsewarden-aba")
        # A (127.0.0.2) is silent while its echo requests are dropped; B (127.0.0.1) answers.
        subprocess.run(in_ns + ["nft", "add table inet lwaba; add chain inet lwaba input "
                                "{ type filter hook input priority 0; }; add rule inet lwaba "
                                "input ip daddr 127.0.0.2 icmp type echo-request drop"],
                       check=True)
        record = "sh -c 'echo $LAPSEWARDEN_EVENT $LAPSEWARDEN_HOST >> events.txt'"

        def conf(host):
            return settings(host=host, normalPingInterval=100, failurePingInterval=100,
                            alertInterval=300, beepLength=0, runProgram=record,
                            recoveryProgram=record, runProgramRepeat=-1,
                            stateFile="outage.state")
        w = self.watchdog(conf("127.0.0.2"))
        self.start_reloadable(w, outer=in_ns)
        w.wait_for(lambda m: m.count("Launched " + record) == 1)
        self.reload_with(w, conf("127.0.0.1"))
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 2)
        self.reload_with(w, conf("127.0.0.2"))
        w.wait_for(lambda m: m.count("Launched " + record) == 2)
        subprocess.run(in_ns + ["nft", "delete table inet lwaba"], check=True)
        w.wait_for(lambda m: m.count("Launched " + record) == 3)
        before = w.lines()[0].count("Ping 127.0.0.2 successful")
        w.wait_for(lambda m: m.count("Ping 127.0.0.2 successful") >= before + 3)
        w.stop()
        events = self.await_lines(os.path.join(w.work, "events.txt"), 3)
        # A's first outage ended with the reload to B, without its recovery; B never failed;
        # A's second outage, open at the end, is recovered once, and never the first again.
        self.assertEqual(events, ["alarm 127.0.0.2", "alarm 127.0.0.2", "recovery 127.0.0.2"])

    @linux_only
    def test_an_alarm_after_a_stopped_pause_is_an_outage_that_the_answer_ends(self):
        # Two programs, each with a file of its own: two starts that are never waited for do
        # not race to append to one file, and the order is the one the watchdog's lines say.
        alarm = "sh -c 'echo $LAPSEWARDEN_EVENT $LAPSEWARDEN_ALARM_COUNT >> alarms.txt'"
        back = "sh -c 'echo $LAPSEWARDEN_EVENT $LAPSEWARDEN_ALARM_COUNT >> recoveries.txt'"
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=300, alertInterval=1500,
                                   beepLength=0, runProgram=alarm, recoveryProgram=back,
                                   runProgramRepeat=-1, stateFile="outage.state"))
        w.start()
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        # Stopped in a pause for longer than the alert interval, as a stalled machine is.
        os.kill(w.pid, signal.SIGSTOP)
        time.sleep(2)
        os.kill(w.pid, signal.SIGCONT)
        messages = w.wait_for(lambda m: "Launched " + back in m)
        self.assert_ends_by_signal_alone(w)
        self.assertTrue(any(m.startswith("No ping for") for m in messages))
        self.assertNotIn("Could not ping 127.0.0.1 :-(", messages)
        # Each alarm (a busy machine may stall it once more) is followed by its recovery.
        launched = [m for m in messages if m.startswith("Launched ")]
        self.assertEqual(launched[:2], ["Launched " + alarm, "Launched " + back])
        self.assertEqual(launched[0::2], ["Launched " + alarm] * len(launched[0::2]))
        self.assertEqual(self.await_lines(os.path.join(w.work, "alarms.txt"), 1)[0], "alarm 1")
        self.assertEqual(self.await_lines(os.path.join(w.work, "recoveries.txt"), 1)[0],
                         "recovery 1")

    @linux_only
    def test_a_hosts_control_characters_reach_standard_error_escaped(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
        self.start_reloadable(w)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        self.reload_with(w, settings(host="\x1b[2J\x07", normalPingInterval=50, beepLength=0))
        w.wait_for(lambda m: "Could not ping \x1b[2J\x07 :-(" in m)  # the log keeps the bytes
        _, _, err = w.stop()
        self.assertEqual(without_sanitizer_notes(err).decode(),
                         "lapsewarden: the settings read again watch \\x1b[2J\\x07 instead of "
                         "127.0.0.1; the watch of 127.0.0.1 ends and \\x1b[2J\\x07 is "
                         "watched afresh\n")

    @linux_only
    def test_a_reload_that_drops_the_source_probes_as_routed(self):
        # Bound to a source of the other family, no probe is answered; the settings read again
        # without it must not keep the old source.
        def conf(**source):
            return settings(host="127.0.0.1", normalPingInterval=50, failurePingInterval=50,
                            alertInterval=100000, beepLength=0, **source)
        for source in ({"sourceAddress": "::1"}, {"interface": "lo", "sourceAddress": "::1"}):
            w = self.watchdog(conf(**source))
            self.start_reloadable(w)
            w.wait_for(lambda m: m.count("Could not ping 127.0.0.1 :-(") >= 2)
            self.reload_with(w, conf())
            w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
            self.assert_ends_by_signal_alone(w)

    @linux_only
    def test_a_reload_to_another_host_ends_the_outage_without_its_recovery(self):
        record = "sh -c 'echo $LAPSEWARDEN_EVENT $LAPSEWARDEN_HOST >> events.txt'"
        conf_a = settings(host="0.0.0.0", normalPingInterval=50, failurePingInterval=50,
                          alertInterval=100, beepLength=0, runProgram=record,
                          recoveryProgram=record, runProgramRepeat=-1,
                          stateFile="outage.state")
        w = self.watchdog(conf_a)
        self.start_reloadable(w)
        w.wait_for(lambda m: "Launched " + record in m)
        conf = os.path.join(w.bin, "lapsewarden.conf")
        with open(conf, "w") as f:
            f.write(conf_a.replace("host=0.0.0.0", "host=127.0.0.1"))
        os.kill(w.process.pid, signal.SIGHUP)
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 3)
        # The file is about the new host at once: no later start can restore the old outage.
        with open(os.path.join(w.work, "outage.state")) as f:
            kept = f.read()
        self.assertIn("host=127.0.0.1\n", kept)
        self.assertIn("outageOpen=0\n", kept)
        _, _, err = w.stop()
        self.assertEqual(without_sanitizer_notes(err).decode(),
                         "lapsewarden: the settings read again watch 127.0.0.1 instead of "
                         "0.0.0.0; the watch of 0.0.0.0, in an outage, ends and 127.0.0.1 is "
                         "watched afresh\n")
        events = self.await_lines(os.path.join(w.work, "events.txt"), 1)
        time.sleep(0.3)
        events = self.await_lines(os.path.join(w.work, "events.txt"), 1)
        self.assertEqual(events, ["alarm 0.0.0.0"])  # no recovery: 127.0.0.1 never failed

    @linux_only
    def test_sighup_on_its_terminal_is_a_hangup_that_ends_it(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
        w.start_on_terminal()
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        os.kill(w.pid, signal.SIGHUP)
        status = None
        # Bounded by time, not by turns: once its terminal is closed the reads return at once,
        # and the process may take a moment more to become a zombie on a loaded machine.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:  # a watch that took it for a reload goes on
            w.read_terminal(0.05)
            pid, status = os.waitpid(w.pid, os.WNOHANG)
            if pid:
                break
            time.sleep(0.01)
        else:
            os.kill(w.pid, signal.SIGKILL)
            os.waitpid(w.pid, 0)
            status = None
        os.close(w.master)
        self.assertIsNotNone(status, "SIGHUP did not end it")
        self.assertTrue(os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGHUP, status)

    @linux_only
    def test_a_notify_socket_nobody_reads_never_stops_the_watch(self):
        import socket
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=1, beepLength=0))
        name = os.path.join(w.root, "notify.sock")
        listener = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.addCleanup(listener.close)
        listener.bind(name)  # and never read: its queue fills after a few messages
        env = w.env()
        env.update(NOTIFY_SOCKET=name)
        w.process = subprocess.Popen(w.command(), cwd=w.work, env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 200, seconds=300,
                   progress=lambda m: m.count("Ping 127.0.0.1 successful"))
        _, _, err = w.stop()
        self.assertEqual(without_sanitizer_notes(err),
                         b"lapsewarden: the service manager's socket (NOTIFY_SOCKET) takes no "
                         b"more messages; they are dropped while it is full\n")

    def check(self, w, *arguments, cwd=None):
        result = subprocess.run(w.command() + list(arguments), cwd=cwd or w.work, env=w.env(),
                                stdin=subprocess.DEVNULL, capture_output=True, timeout=30)
        return result.returncode, result.stdout.decode(), result.stderr.decode()

    @unittest.skipIf(is_root(), "root may write any directory: the case needs another user")
    def test_the_settings_check_warns_of_a_log_it_cannot_write(self):
        # The check's table of reports and warnings is check_test.py's.
        w = self.watchdog()
        os.chmod(w.work, 0o555)
        status, out, _ = self.check(w, "--check")
        self.assertEqual(status, 0)
        self.assertIn("warning: the log lapsewarden.log in the working directory:", out)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("setpriv"), "needs root to become nobody")
    def test_the_settings_check_warns_of_a_working_directory_it_cannot_write(self):
        w = self.watchdog()
        os.chmod(w.work, 0o555)
        os.chmod(w.exe, 0o755)
        result = subprocess.run(
            ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", w.exe, "--check"],
            cwd=w.work, env=w.env(), capture_output=True, timeout=30)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn(b"warning: the log lapsewarden.log in the working directory: its directory "
                      b". cannot be written", result.stdout)

    @unittest.skipUnless(WINDOWS, "a Windows matter")
    def test_the_settings_check_lists_the_keys_through_the_platforms_reader(self):
        # The reader tells neither lines nor a second section: a misspelt key is still named.
        w = self.watchdog("[main]\nalertIntervall=1000\nhost=gw\n")
        status, out, err = self.check(w, "--check")
        self.assertEqual((status, err), (0, ""))
        self.assertIn('warning: the key "alertIntervall" in [main] is not one the program knows; '
                      'did you mean "alertInterval"?', out)
        self.assertNotIn('"host" in [main] is not one', out)

    @unittest.skipUnless(WINDOWS, "a Windows matter")
    def test_the_guides_windows_alarm_program_runs_as_written(self):
        section = guide_text().split("\n## Windows\n", 1)[1].split("\n## ", 1)[0]
        line = re.search(r"^    (runProgram=cmd /c .*)$", section, re.M).group(1)
        key, value = line.split("=", 1)
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=100, alertInterval=250,
                                   beepLength=0, runProgramRepeat=-1, **{key: value}))
        w.start()
        w.wait_for(lambda m: "Launched " + value in m)
        events = self.await_lines(os.path.join(w.work, "events.txt"), 1)
        self.assert_ends_by_signal_alone(w)
        self.assertEqual([e.strip() for e in events], ["alarm 0.0.0.0"])

    @unittest.skipUnless(WINDOWS, "a Windows matter")
    def test_journal_1_on_windows_sends_the_events_to_the_application_log(self):
        # Wine's eventlog channel shows each event's text, by its type: trace for information,
        # warn for a warning. Not every line: no pause's line, no answer that ends no outage.
        for journal, expected in ((1, True), (None, False)):
            keys = dict(host="127.0.0.1", normalPingInterval=200, alertInterval=1, beepLength=0)
            if journal is not None:
                keys["journal"] = journal
            w = self.watchdog(settings(**keys))
            w.extra_env = {"WINEDEBUG": "-all,+eventlog"}
            w.start()
            w.wait_for(lambda m: sum(1 for x in m if x.startswith("No ping for")) >= 2)
            _, _, err = w.stop()
            text = err.decode("latin-1")
            self.assertEqual('trace:eventlog:ReportEventW L"Starting..."' in text, expected, text)
            self.assertEqual('warn:eventlog:ReportEventW L"No ping for' in text, expected, text)
            self.assertNotIn('L"Last good ping', text)

    @unittest.skipUnless(WINDOWS, "a Windows matter")
    def test_a_journal_asked_for_on_windows_is_said_in_its_terms(self):
        status, out, err = self.check(self.watchdog(settings(host="127.0.0.1", journal=1)),
                                      "--check")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("warning: journal is 1, but Windows has no systemd journal: the watch's "
                      "events (not every line) go to the Application log instead", out)

    @unittest.skipUnless(WINDOWS, "a Windows matter")
    def test_the_windows_example_settings_give_no_warning_nor_do_their_examples(self):
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging",
                            "lapsewarden-windows.conf")
        with open(path, newline="") as f:
            text = f.read()
        self.assertEqual(text.count("\n"), text.count("\r\n"))  # CR LF, as Notepad keeps it
        status, out, err = self.check(self.watchdog(text), "--check")
        self.assertEqual((status, err), (0, ""))
        self.assertNotIn("warning:", out)
        self.assertTrue(out.rstrip().endswith("no problems"), out)
        # Each example line, uncommented: read, and nothing amiss (but where it names what this
        # machine has not: the exporter's folder, another machine's source address).
        examples = re.findall(r"^;   (\w+)=(.*)\r$", text, re.M)
        self.assertGreaterEqual(len(examples), 10, text)
        rounds = []  # each key's first example in the first file, its second in the next
        for key, value in examples:
            if key in ("metricsFile", "sourceAddress"):
                continue
            free = next((r for r in rounds if key not in r), None)
            if free is None:
                free = {}
                rounds.append(free)
            free[key] = value
        for examples_now in rounds:
            added = "".join("%s=%s\r\n" % item for item in examples_now.items())
            status, out, err = self.check(self.watchdog(text + added), "--check")
            self.assertEqual((status, err), (0, ""), out)
            self.assertNotIn("warning:", out, added)
            for key, value in examples_now.items():
                self.assertIn("%s = %s (from the file)" % (key, value), out)

    @unittest.skipUnless(WINDOWS, "a Windows matter")
    def test_slash_question_mark_asks_for_help_on_windows(self):
        status, out, err = self.check(self.watchdog(), "/?")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("--check", out)

    def test_service_started_at_a_console_says_why_it_cannot_run_and_starts_nothing(self):
        # On Linux systemd runs the program as it is; on Windows only the service manager may
        # start it so (windows_service_test.py runs it under Wine's).
        w = self.watchdog(settings(host="127.0.0.1"))
        status, out, err = self.check(w, "--service")
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err.count("\n"), 1, err)
        self.assertTrue(err.startswith("lapsewarden: --service cannot be used here: "), err)
        self.assertIn("Windows service" if not WINDOWS else "at a console", err)
        self.assertEqual(w.log(), b"")
        status, out, err = self.check(w, "--service", "--check")
        self.assertEqual(status, 2, err)
        if not WINDOWS:  # on Windows it installs a service: windows_service_test.py's part
            for option in ("--install-service", "--remove-service"):
                status, out, err = self.check(w, option)
                self.assertEqual((status, out), (1, ""), err)
                self.assertTrue(err.startswith("lapsewarden: a Windows service is "), err)
                self.assertIn("under systemd", err)
            status, out, err = self.check(w, "--install-service", "--check")
            self.assertEqual(status, 2, err)

    @linux_only
    def test_help_version_and_usage_errors(self):
        w = self.watchdog()
        status, out, err = self.check(w, "--version")
        self.assertEqual((status, err), (0, ""))
        self.assertRegex(out, r"\Alapsewarden \d+\.\d+\.\d+\n\Z")
        status, out, err = self.check(w, "--help")
        self.assertEqual((status, err), (0, ""))
        self.assertIn("--check", out)
        self.assertIn("--settings FILE", out)
        self.assertIn(os.path.join(w.bin, "lapsewarden.conf"), out)
        self.assertIn("lapsewarden.log", out)
        status, out, err = self.check(w, "--frobnicate")
        self.assertEqual((status, out), (2, ""))
        self.assertEqual(err.count("\n"), 1)
        self.assertIn('"--frobnicate"', err)
        self.assertIn("--help", err)
        self.assertEqual(w.log(), b"")
        # Any other argument is ignored, as it always was: the watchdog starts.
        w.process = subprocess.Popen(w.command() + ["plain", "words"], cwd=w.work, env=w.env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        w.wait_for(lambda m: "Starting..." in m)
        self.assert_ends_by_signal_alone(w)
        status, out, err = self.check(w, "--settings")
        self.assertEqual((status, out), (2, ""))
        self.assertIn("--settings needs a file", err)

    @linux_only
    def test_the_quiet_check_says_only_why_a_start_would_be_refused(self):
        cases = [
            # settings, status, what it prints (after the settings file's path)
            (settings(host="nosuch.invalid.", beepLength="off", alertIntervall=5), 0, ""),
            (settings(normalPingInterval=-5, beepLength="off"), 1,
             "error: normalPingInterval is -5 in %s, but a pause cannot be negative: the "
             "watchdog would not start\n"),
            (settings(metricsFile="lapsewarden.log"), 1,
             'error: metricsFile is "lapsewarden.log" in %s, but that is the log '
             "lapsewarden.log, which every cycle would replace: the watchdog would not start\n"),
        ]
        # What a reload would refuse, so that systemctl reload fails where it was typed.
        refused = ": a reload refuses these settings and keeps the watch\n"
        cases += [
            ("", 1, "error: %s: the settings file has no [main] section" + refused),
            ("[mian]\nhost=gw\n", 1,
             "error: %s: the file has no [main] section, only [mian], whose 1 key line (host) the "
             "reader does not take, so every key takes its default and the host watched is "
             "localhost; did you mean [main] for [mian]?" + refused),
            ("[main]\n;host=localhost\n[main]\nhost=gw\n", 1,
             "error: %s: the first [main] section holds no key: the file's 1 key line (host) "
             "stands after it, in a later [main] or before any section, where the reader takes "
             "none, so every key takes its default and the host watched is localhost; the "
             "reader takes only the first [main]: put the keys there" + refused),
        ]
        for text, code, said in cases:
            w = self.watchdog(text)
            status, out, err = self.check(w, "--check", "--quiet")
            conf = os.path.realpath(os.path.join(w.bin, "lapsewarden.conf"))
            self.assertEqual((status, out, err), (code, said % conf if said else "", ""), text)
        w = self.watchdog(settings(host="127.0.0.1"))
        os.remove(os.path.join(w.bin, "lapsewarden.conf"))
        status, out, err = self.check(w, "--check", "--quiet")
        self.assertEqual((status, err), (1, ""))
        self.assertTrue(out.startswith("error: ") and
                        out.endswith(": the settings file is missing" + refused), out)
        for arguments, said in ((["--quiet"], "--quiet goes with --check"),
                                (["--strict"], "--strict goes with --check"),
                                (["--check", "--strict", "--quiet"],
                                 "--strict and --quiet do not go together")):
            status, out, err = self.check(self.watchdog(), *arguments)
            self.assertEqual((status, out), (2, ""))
            self.assertIn(said, err)

    def test_settings_by_path_for_the_watch_and_the_check_in_any_order(self):
        # The file beside the executable names another host: never read with --settings.
        w = self.watchdog(settings(host="127.9.9.9"))
        with open(os.path.join(w.work, "gateway.conf"), "w") as f:
            f.write(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0))
        for arguments in (["--check", "--settings", "gateway.conf"],
                          ["--settings", "gateway.conf", "--check"]):
            status, out, _ = self.check(w, *arguments)
            self.assertEqual(status, 0, out)
            self.assertIn("settings file: gateway.conf (found and read)", out)
            self.assertIn("host = 127.0.0.1 (from the file)", out)
        w.process = subprocess.Popen(w.command() + ["--settings", "gateway.conf"], cwd=w.work,
                                     env=w.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        messages = w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 2)
        self.assertNotIn("127.9.9.9", " ".join(messages))
        self.assert_ends_by_signal_alone(w)

        # --state-file keeps the outage there, over the settings' stateFile.
        with open(os.path.join(w.work, "silent.conf"), "w") as f:
            f.write(settings(host="0.0.0.0", failurePingInterval=20, alertInterval=50,
                             beepLength=0, stateFile="not-this.state"))
        w.process = subprocess.Popen(w.command() + ["--settings", "silent.conf", "--state-file",
                                                    "kept.state"], cwd=w.work, env=w.env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE)
        w.wait_for(lambda m: sum(x.startswith("No ping for") for x in m) >= 2 and
                   os.path.exists(os.path.join(w.work, "kept.state")))
        self.assert_ends_by_signal_alone(w)
        with open(os.path.join(w.work, "kept.state")) as f:
            self.assertIn("host=0.0.0.0\nlastAnswer=", f.read())
        self.assertFalse(os.path.exists(os.path.join(w.work, "not-this.state")))

        # A named file that is not there is refused like a malformed setting, nothing probed.
        os.remove(w.log_path)
        status, out, _ = self.check(w, "--check", "--settings", "missing.conf")
        self.assertEqual(status, 1)
        self.assertIn("error: the settings file missing.conf named with --settings cannot be "
                      "read: it does not exist: the watchdog would not start", out)
        w.process = subprocess.Popen(w.command() + ["--settings", "missing.conf"], cwd=w.work,
                                     env=w.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        status, _, err = w.finish()
        self.assertEqual(status, 78)
        match = report_pattern().match(err.decode())
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(1), "ESettingsError")
        self.assertEqual(match.group(3), "the settings file missing.conf named with --settings "
                         "cannot be read: it does not exist.")
        self.assertFalse(os.path.exists(w.log_path))

    def start_with_closed_standard_error(self, w, prefix=()):
        """Standard error is a pipe whose reader has gone: a write to it raises SIGPIPE."""
        read_end, write_end = os.pipe()
        os.close(read_end)
        w.process = subprocess.Popen(list(prefix) + w.command(), cwd=w.work, env=w.env(),
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=write_end)
        w.pid = w.process.pid
        os.close(write_end)

    @linux_only
    def test_a_closed_standard_error_costs_the_report_but_not_the_exit_status(self):
        w = self.watchdog()
        with open(w.log_path, "wb") as f:
            f.write(b"earlier\r\n")
        os.chmod(w.log_path, 0o444)
        self.start_with_closed_standard_error(w)
        status, out, _ = w.finish()
        self.assertEqual(status, 1)  # not SIGPIPE
        self.assertEqual(out, b"")

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare") and shutil.which("setpriv"),
                         "needs root to make a network namespace and drop privileges")
    def test_a_closed_standard_error_costs_the_icmp_hint_but_not_the_watch(self):
        w = self.watchdog(settings(host="127.0.0.1", failurePingInterval=50, alertInterval=100000))
        os.chmod(w.work, 0o777)
        self.start_with_closed_standard_error(w, as_nobody_without_datagram_icmp())
        w.wait_for(lambda m: m.count("Could not ping 127.0.0.1 :-(") >= 3)
        status, out, _ = w.stop()
        self.assertEqual(status, -signal.SIGTERM)  # it was still watching, not ended by SIGPIPE
        self.assertEqual(out, b"")

    @linux_only
    @unittest.skipUnless(shutil.which("prlimit"), "needs prlimit")
    def test_the_file_size_limit_is_a_full_disk_not_a_signal(self):
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=10, alertInterval=100000))
        w.start(["prlimit", "--fsize=400"])
        status, out, err = w.finish()
        self.assertEqual(status, 1)  # the handler's own line failed too: not SIGXFSZ
        self.assertIn("Exception EInOutError", err.decode())
        self.assertIn("I/O error 112.", err.decode())
        self.assertLessEqual(len(w.log()), 400)

        # The line the limit cut short is ended by the next start, whose lines stand alone.
        cut = w.log()
        self.assertFalse(cut.endswith(b"\r\n"), cut)
        w.start()
        deadline = time.monotonic() + 8
        while w.log()[len(cut):].count(b"\r\n") < 2 and time.monotonic() < deadline:
            time.sleep(0.05)
        w.stop()
        lines = w.log()[len(cut):].split(b"\r\n")
        self.assertEqual(lines[0], b"", "the cut line is ended first")
        self.assertRegex(lines[1].decode(), r"\A" + STAMP + r" Starting\.\.\.\Z")

    @linux_only
    def test_a_background_run_on_a_terminal_with_tostop_beeps_and_starts_its_program(self):
        import termios
        command = "sh -c 'echo started > launched.txt'"
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=50, alertInterval=100,
                                   beepLength=1, runProgram=command))
        pid, master = pty.fork()
        if pid == 0:
            try:
                attributes = termios.tcgetattr(0)
                attributes[3] |= termios.TOSTOP
                termios.tcsetattr(0, termios.TCSANOW, attributes)
                child = os.fork()
                if child == 0:
                    os.setpgid(0, 0)  # a process group of its own: in the background
                    os.chdir(w.work)
                    with open(os.path.join(w.root, "watchdog.pid"), "w") as f:
                        f.write(str(os.getpid()))  # exec keeps it: the watchdog's own
                    os.execve(w.exe, [w.exe], w.env())
                os.waitpid(child, 0)
            finally:
                os._exit(0)
        w.pid, w.master = pid, master
        try:
            lines = self.await_lines(os.path.join(w.work, "launched.txt"), 1)
            self.assertEqual(lines, ["started"])
            self.assertIn(b"\a", w.read_terminal(0.2))
        finally:
            # Ended by its pid, which the child wrote before it became the watchdog.
            try:
                with open(os.path.join(w.root, "watchdog.pid")) as f:
                    os.kill(int(f.read()), signal.SIGKILL)
            except (FileNotFoundError, ValueError, ProcessLookupError):
                pass
            os.waitpid(pid, 0)
            os.close(master)

    @linux_only
    def test_a_refusal_names_the_settings_file_a_link_beside_the_executable_leads_to(self):
        w = self.watchdog()
        etc = os.path.join(w.root, "etc")
        os.mkdir(etc)
        with open(os.path.join(etc, "lapsewarden.conf"), "w") as f:
            f.write(settings(failurePingInterval=-1))
        os.symlink(os.path.join(etc, "lapsewarden.conf"), os.path.join(w.bin, "lapsewarden.conf"))
        w.start()
        status, _, err = w.finish()
        self.assertEqual(status, 78)
        match = report_pattern().match(err.decode())
        self.assertIsNotNone(match, err)
        self.assertEqual(match.group(3), "failurePingInterval is -1 in %s, but a pause cannot be "
                         "negative." % os.path.realpath(os.path.join(etc, "lapsewarden.conf")))

    def test_settings_the_watch_cannot_take_are_refused_before_the_start_line(self):
        cases = [
            # EX_CONFIG (78): a service manager stops instead of restarting
            ({"normalPingInterval": -5},
             r"normalPingInterval is -5 in .*lapsewarden\.conf, but a pause cannot be "
             r"negative\."),
            ({"sourceAddress": "router.example"},
             r'sourceAddress is "router\.example" in .*lapsewarden\.conf, but that is not a '
             r'numeric IPv4 or IPv6 address\.'),
            ({"sourceAddress": "192.0.2.300"},
             r'sourceAddress is "192\.0\.2\.300" in .*lapsewarden\.conf, but that is not a '
             r'numeric IPv4 or IPv6 address\.'),
        ]
        cases += [
            ({"metricsFile": "lapsewarden.log"},
             r'metricsFile is "lapsewarden\.log" in .*lapsewarden\.conf, but that is the log '
             r'lapsewarden\.log, which every cycle would replace\.'),
            ({"metricsFile": "../bin/lapsewarden.conf"},
             r'metricsFile is "\.\./bin/lapsewarden\.conf" in .*lapsewarden\.conf, but that is '
             r'the settings file itself, which every cycle would replace\.'),
            ({"stateFile": "lapsewarden.log"},
             r'stateFile is "lapsewarden\.log" in .*lapsewarden\.conf, but that is the log '
             r'lapsewarden\.log, which every cycle would replace\.'),
            ({"stateFile": "../bin/lapsewarden.conf"},
             r'stateFile is "\.\./bin/lapsewarden\.conf" in .*lapsewarden\.conf, but that is '
             r'the settings file itself, which every cycle would replace\.'),
            ({"stateFile": "gw.prom", "metricsFile": "gw.prom"},
             r'stateFile is "gw\.prom" in .*lapsewarden\.conf, but that is the metrics file\.'),
            ({"moreHosts": "127.0.0.2", "hostsNeeded": 3},
             r'hostsNeeded is 3 in .*lapsewarden\.conf, but there are only 2 targets \(host '
             r'and moreHosts\)\.'),
        ]
        if WINDOWS:
            cases.append(({"interface": "eth0"},
                          r'interface is "eth0" in .*lapsewarden\.conf, but this system cannot '
                          r'send echo requests through a chosen interface\.'))
        else:
            cases += [
                ({"interface": "eth0/1"},
                 r'interface is "eth0/1" in .*lapsewarden\.conf, but that cannot be a network '
                 r'interface\'s name: it holds "/"\.'),
                ({"interface": "x" * 16},
                 r'interface is "x{16}" in .*lapsewarden\.conf, but that cannot be a network '
                 r'interface\'s name: it is longer than 15 bytes\.'),
            ]
        for values, message in cases:
            w = self.watchdog(settings(**values))
            w.start()
            status, _, err = w.finish()
            self.assertEqual(status, 78, values)
            match = report_pattern().match(err.decode())
            self.assertIsNotNone(match, err)
            self.assertEqual(match.group(1), "ESettingsError")
            self.assertRegex(match.group(3), r"\A" + message + r"\Z")
            self.assertFalse(os.path.exists(w.log_path))

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("setpriv"), "needs root to become nobody")
    def test_the_settings_check_tries_the_socket_of_the_hosts_family(self):
        for host, family in (("127.0.0.1", "ICMP"), ("::1", "ICMPv6"), ("localhost", "ICMP")):
            w = self.watchdog(settings(host=host))
            os.chmod(w.exe, 0o755)
            os.chmod(w.work, 0o777)
            result = subprocess.run(as_nobody_without_datagram_icmp() + [w.exe, "--check"],
                                    cwd=w.work, env=w.env(), capture_output=True, timeout=30)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertIn(("warning: no %s socket can be opened: every probe will be unanswered"
                           % family).encode(), result.stdout)

    def test_silence_raises_the_alarm_on_every_cycle_and_starts_the_alarm_program(self):
        command = ("cmd /c cd >> launched.txt" if WINDOWS else "sh -c 'pwd >> launched.txt'")
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=100, alertInterval=250,
                                   beepLength=1, runProgram=command))
        w.start()
        messages = w.wait_for(lambda m: m.count("Launched " + command) >= 3)
        self.assert_ends_by_signal_alone(w)
        alarm = messages.index("Launched " + command)
        self.assertRegex(messages[alarm - 1], r"\ANo ping for \d+ms\Z")
        self.assertEqual(messages[alarm - 3], "Could not ping 0.0.0.0 :-(")
        launched = self.await_lines(os.path.join(w.work, "launched.txt"), 3)
        if WINDOWS:
            self.assertTrue(all(line.strip().endswith("work") for line in launched), launched)
        else:
            self.assertEqual(set(launched), {w.work})

    def await_lines(self, path, count):
        deadline = time.monotonic() + 60
        lines = []
        while time.monotonic() < deadline:
            try:
                with open(path) as f:
                    lines = f.read().splitlines()
            except FileNotFoundError:
                pass
            if len(lines) >= count:
                break
            time.sleep(0.05)
        return lines

    @linux_only
    def test_silence_raises_the_alarm_on_every_cycle_with_beeps_and_the_alarm_program(self):
        command = "sh -c 'pwd >> launched.txt'"
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=100, alertInterval=250,
                                   beepLength=2, runProgram=command))
        w.start_on_terminal()
        messages = w.wait_for(lambda m: m.count("Launched " + command) >= 3)
        status, _, _ = w.stop()
        self.assertEqual(status, -signal.SIGTERM)
        messages, _ = w.lines()

        self.assertEqual(messages[0], "Starting...")
        alarms = 0
        i = 1
        previous = -1
        while i + 1 < len(messages):
            self.assertEqual(messages[i], "Could not ping 0.0.0.0 :-(")
            elapsed = int(re.fullmatch(r"Last good ping was (\d+) ms ago", messages[i + 1]).group(1))
            self.assertGreater(elapsed, previous)
            previous = elapsed
            i += 2
            if elapsed > 250 and i < len(messages):
                self.assertEqual(messages[i], "No ping for %dms" % elapsed)
                alarms += 1
                if i + 1 < len(messages):
                    self.assertEqual(messages[i + 1], "Launched " + command)
                i += 2
            else:
                self.assertFalse(i < len(messages) and messages[i].startswith("No ping"))
        self.assertGreaterEqual(alarms, 3)

        bells = w.terminal.count(b"\a")
        self.assertTrue(2 * (alarms - 1) <= bells <= 2 * alarms, (bells, alarms))
        self.assertEqual(w.terminal.replace(b"\a", b""), b"")  # nothing else on the console
        self.assertEqual(set(self.await_lines(os.path.join(w.work, "launched.txt"), 3)), {w.work})

    def test_a_missing_alarm_program_is_logged_as_an_error(self):
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=50, alertInterval=0,
                                   beepLength=0, runProgram="lapsewarden-no-such-program -x"))
        w.start()
        messages = w.wait_for(lambda m: "Error running lapsewarden-no-such-program -x" in m)
        self.assertEqual(messages[1:5], ["Could not ping 0.0.0.0 :-(", messages[2],
                                         messages[3], "Error running lapsewarden-no-such-program -x"])
        self.assertRegex(messages[3], r"^No ping for \d+ms$")
        self.assert_ends_by_signal_alone(w)

    def assert_ends_with_report(self, w, message):
        status, out, err = w.finish()
        self.assertEqual(status, 1)
        self.assertEqual(out, b"")
        match = report_pattern().match(err.decode())
        self.assertIsNotNone(match, err)
        self.assertEqual((match.group(1), match.group(3)), ("EInOutError", message + "."))

    def assert_complete(self, text):
        """Every line whole, with its timestamp."""
        self.assertTrue(text.endswith(b"\r\n"), text[-60:])
        for line in text.decode("latin-1").split("\r\n")[:-1]:
            self.assertRegex(line, r"\A" + STAMP + r" (Starting\.\.\.|Ping 127\.0\.0\.1 successful|"
                             r"Last good ping was \d+ ms ago)\Z")

    @linux_only
    def test_faults_of_the_log_while_running_end_it_and_keep_what_was_written(self):
        faults = {
            "a directory": ("File access denied",
                            lambda path: os.mkdir(path)),
            "a full disk": ("I/O error 112", lambda path: os.symlink("/dev/full", path)),
        }
        for fault, (message, make) in faults.items():
            with self.subTest(fault=fault):
                w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=20,
                                           alertInterval=100000))
                w.start()
                w.wait_for(lambda m: len(m) >= 6)
                moved = os.path.join(w.work, "kept.log")
                os.rename(w.log_path, moved)
                make(w.log_path)
                self.assert_ends_with_report(w, message)
                with open(moved, "rb") as f:
                    self.assert_complete(f.read())

    @linux_only
    def test_a_log_made_read_only_while_running_ends_it_unchanged(self):
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=20, alertInterval=100000))
        w.start()
        w.wait_for(lambda m: len(m) >= 6)
        os.chmod(w.log_path, 0o444)
        before = w.log()  # the line being written as the mode changed is complete too
        self.assert_ends_with_report(w, "File access denied")
        self.assertTrue(w.log().startswith(before))
        self.assert_complete(w.log())

    @linux_only
    def test_a_probe_that_fails_at_once_with_no_pause_is_no_busy_loop(self):
        w = self.watchdog(settings(host="0.0.0.0", failurePingInterval=0, alertInterval=0,
                                   beepLength=0, runProgram="true"))
        w.start()
        w.wait_for(lambda m: m.count("Could not ping 0.0.0.0 :-(") >= 3)
        started = time.monotonic()
        before = w.lines()[0].count("Could not ping 0.0.0.0 :-(")
        time.sleep(2)
        cycles = w.lines()[0].count("Could not ping 0.0.0.0 :-(") - before
        elapsed = time.monotonic() - started
        messages = w.lines()[0]
        self.assert_ends_by_signal_alone(w)
        # At most one cycle a floor of 100 ms (and one more for the edges of the count).
        self.assertLessEqual(cycles, elapsed / 0.1 + 2, messages[-6:])
        self.assertLessEqual(messages.count("Launched true"), len(messages))

    @linux_only
    def test_thousands_of_alarm_programs_leave_no_zombie_and_no_descriptor(self):
        # An answering host with no pause and an alarm on every cycle (the elapsed time is never
        # below 0): as many starts as the machine allows. A failing probe would be held to the
        # floor of 100 ms a cycle.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=0, alertInterval=-1,
                                   beepLength=0, runProgram="false"))
        w.start()
        w.wait_for(lambda m: m.count("Launched false") >= 2000, seconds=900,
                   progress=lambda m: m.count("Launched false"))
        descriptors = len(os.listdir("/proc/%d/fd" % w.pid))
        self.assertLessEqual(descriptors, 4)  # standard files, and one for a line being written
        zombies = 0
        for _ in range(50):
            zombies = 0
            for entry in os.listdir("/proc"):
                try:
                    with open("/proc/%s/stat" % entry) as f:
                        fields = f.read().rsplit(")", 1)[1].split()
                except (OSError, IndexError):
                    continue
                if fields[1] == str(w.pid) and fields[0] == "Z":
                    zombies += 1
            if zombies == 0:
                break
            time.sleep(0.02)
        self.assertEqual(zombies, 0)
        self.assert_ends_by_signal_alone(w)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root to make a network namespace")
    def test_the_alarm_and_the_recovery_program_are_told_the_context(self):
        # A namespace of the test's own, whose loopback the test takes down and up.
        in_ns = self.own_network_namespace("lapsewarden-recovery")
        record = "sh -c 'env > \"$LAPSEWARDEN_EVENT-$LAPSEWARDEN_ALARM_COUNT.env\"'"
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=100,
                                   failurePingInterval=100, alertInterval=250, beepLength=0,
                                   runProgram=record, recoveryProgram=record,
                                   runProgramRepeat=-1))
        w.start(in_ns)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "down"], check=True)
        w.wait_for(lambda m: sum(x.startswith("No ping for") for x in m) >= 3)
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        messages = w.wait_for(lambda m: m.count("Launched " + record) >= 2)
        with open("/proc/%d/environ" % w.pid, "rb") as f:
            own = f.read()
        self.assert_ends_by_signal_alone(w)

        self.assertNotIn(b"LAPSEWARDEN_", own)
        self.assertEqual(messages.count("Launched " + record), 2)  # once each, repeat=-1
        alarms = [int(re.fullmatch(r"No ping for (\d+)ms", x).group(1))
                  for x in messages if x.startswith("No ping for")]
        recovered = messages.index("Launched " + record, messages.index("Launched " + record) + 1)
        self.assertEqual(messages[recovered - 1], "Ping 127.0.0.1 successful")

        def context(path):
            lines = self.await_lines(os.path.join(w.work, path), 1)
            return {k: v for k, v in (l.split("=", 1) for l in lines if "=" in l)
                    if k.startswith("LAPSEWARDEN_")}
        self.assertEqual(context("alarm-1.env"),
                         {"LAPSEWARDEN_EVENT": "alarm", "LAPSEWARDEN_HOST": "127.0.0.1",
                          "LAPSEWARDEN_SILENT_MS": str(alarms[0]),
                          "LAPSEWARDEN_ALARM_COUNT": "1"})
        back = context("recovery-%d.env" % len(alarms))
        self.assertEqual(back["LAPSEWARDEN_EVENT"], "recovery")
        self.assertEqual(back["LAPSEWARDEN_HOST"], "127.0.0.1")
        # the answer follows the last alarm cycle's pause at once
        self.assertGreaterEqual(int(back["LAPSEWARDEN_SILENT_MS"]), alarms[-1])

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root for a namespace")
    def test_an_outage_survives_a_restart_with_the_state_file(self):
        name = "lapsewarden-state-%d" % os.getpid()
        subprocess.run(["ip", "netns", "add", name], check=True)
        self.addCleanup(subprocess.run, ["ip", "netns", "del", name], capture_output=True)
        in_ns = ["ip", "netns", "exec", name]
        record = "sh -c 'env >> \"$LAPSEWARDEN_EVENT.env\"; echo >> \"$LAPSEWARDEN_EVENT.env\"'"
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=100,
                                   failurePingInterval=100, alertInterval=250, beepLength=0,
                                   runProgram=record, recoveryProgram=record,
                                   runProgramRepeat=-1, stateFile="outage.state"))
        # Silent from the start (loopback down): the alarm program runs once.
        w.start(in_ns)
        w.wait_for(lambda m: "Launched " + record in m)
        first_run = time.monotonic()
        self.assert_ends_by_signal_alone(w)
        with open(os.path.join(w.work, "outage.state")) as f:
            kept = f.read()
        self.assertIn("host=127.0.0.1\n", kept)
        self.assertIn("alarmRaised=1\n", kept)
        self.assertIn("alarmProgramStarts=1\n", kept)

        # Restarted a second later, during the outage: no second alarm program
        # (runProgramRepeat=-1), however many alarm cycles.
        time.sleep(1)
        w.start(in_ns)
        restarted = w.wait_for(lambda m: m.count("Starting...") == 2 and sum(
            x.startswith("No ping for") for x in m[m.index("Starting...", 1):]) >= 3)
        self.assertNotIn("Launched " + record, restarted[restarted.index("Starting...", 1):])
        # The host answers: the recovery program runs, told the silence since the last answer
        # before the restart.
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        messages = w.wait_for(lambda m: m.count("Launched " + record) >= 2)
        silence = (time.monotonic() - first_run) * 1000
        # The outage ended: the file says so after that cycle.
        state_path = os.path.join(w.work, "outage.state")
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            with open(state_path) as f:
                if "alarmRaised=0\n" in f.read():
                    break
            time.sleep(0.05)
        self.assert_ends_by_signal_alone(w)
        self.assertEqual(messages.count("Launched " + record), 2, messages)
        after_restart = messages[messages.index("Starting...", 1):]
        self.assertEqual(after_restart.count("Launched " + record), 1)  # the recovery only
        back = dict(l.split("=", 1) for l in self.await_lines(
            os.path.join(w.work, "recovery.env"), 1) if l.startswith("LAPSEWARDEN_"))
        self.assertEqual(back["LAPSEWARDEN_EVENT"], "recovery")
        self.assertGreaterEqual(int(back["LAPSEWARDEN_SILENT_MS"]), silence)
        with open(state_path) as f:
            self.assertIn("alarmRaised=0\n", f.read())

    @linux_only
    @unittest.skipUnless(shutil.which("strace"), "needs strace")
    def test_the_state_file_is_on_the_disk_before_its_name_stands(self):
        # The state file (which a restart needs) is synced before its rename and its directory
        # after it; the metrics file, rewritten every cycle and worth nothing after a power
        # loss, is not.
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0,
                                   stateFile="outage.state", metricsFile="m.prom"))
        trace = os.path.join(w.root, "trace.txt")
        w.start(["strace", "-f", "-qq", "-e", "trace=fsync,rename,renameat,renameat2", "-o",
                 trace])
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 5)
        # Ended as the watchdog itself, not strace: strace ends with it.
        traced = subprocess.run(["pgrep", "-P", str(w.process.pid)], capture_output=True,
                                text=True).stdout.split()
        self.assertEqual(len(traced), 1, traced)
        os.kill(int(traced[0]), signal.SIGTERM)
        w.process.communicate(timeout=60)
        with open(trace) as f:
            calls = [l.split(None, 1)[1] for l in f if "(" in l]
        # The renames that put a file in place (the first of a name has no file to exchange
        # with: a failed exchange, then a rename).
        def placed(name):
            return [i for i, c in enumerate(calls) if c.startswith("rename") and
                    name + ".tmp." in c and c.rstrip().endswith("= 0")]
        state_renames = placed("outage.state")
        self.assertGreaterEqual(len(state_renames), 1, calls)
        self.assertGreaterEqual(len(placed("m.prom")), 3, calls)
        fsyncs = [i for i, c in enumerate(calls) if c.startswith("fsync(")]
        for at in state_renames:
            before = at - 1
            if "ENOENT" in calls[before]:
                before -= 1  # the failed exchange
            self.assertIn(before, fsyncs, calls)  # the file, before its rename
            self.assertIn(at + 1, fsyncs, calls)  # its directory, after
        self.assertEqual(len(fsyncs), 2 * len(state_renames), calls)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("ip"), "needs root for a namespace")
    def test_a_kill_in_the_pause_after_a_recovery_starts_no_second_one(self):
        # The state file says the outage is over before the pause that follows the recovery
        # program's start: a kill within that pause (an upgrade, a crash) and a start again
        # start no second recovery program.
        in_ns = self.own_network_namespace("lapsewarden-kill", loopback_up=False)
        back = "sh -c 'echo $LAPSEWARDEN_EVENT >> back.txt'"
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=3000,
                                   failurePingInterval=100, alertInterval=3500, beepLength=0,
                                   recoveryProgram=back, stateFile="outage.state"))
        state_path = os.path.join(w.work, "outage.state")
        w.start(in_ns)
        w.wait_for(lambda m: any(x.startswith("No ping for") for x in m))
        subprocess.run(in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        w.wait_for(lambda m: "Launched " + back in m)
        # Killed within the 3 s pause, as soon as the file says the outage is over; bounded by
        # the watchdog's own progress, not a time: the pause's end (its next log line) comes
        # first where the file is written only after the pause.
        def pause_over():
            messages = w.lines()[0]
            return messages.index("Launched " + back) + 1 < len(messages)
        said = False
        while not said and not pause_over():
            with open(state_path) as f:
                said = "outageOpen=0\n" in f.read()
            time.sleep(0.01)
        self.assertTrue(said, "the outage's end was not kept before the pause ended")
        os.kill(w.pid, signal.SIGKILL)
        w.process.wait()
        with open(state_path) as f:
            self.assertIn("outageOpen=0\nalarmRaised=0\n", f.read())
        w.start(in_ns)
        messages = w.wait_for(lambda m: m.count("Starting...") == 2 and any(
            x.startswith("Last good ping was") for x in m[m.index("Starting...", 1):]))
        self.assert_ends_by_signal_alone(w)
        self.assertEqual(messages.count("Launched " + back), 1, messages)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare") and shutil.which("setpriv"),
                         "needs root to make a network namespace and drop privileges")
    def test_started_programs_hold_no_capability_while_the_raw_socket_still_works(self):
        # As under the unit: an unprivileged user with CAP_NET_RAW as an ambient capability,
        # where only a raw socket can be had. A negative alertInterval alarms on every cycle.
        record = "sh -c 'grep ^Cap /proc/self/status > caps.txt.new; mv caps.txt.new caps.txt'"
        w = self.watchdog(settings(host="127.0.0.1", normalPingInterval=50, alertInterval=-1,
                                   beepLength=0, runProgram=record))
        os.chmod(w.work, 0o777)
        w.start(as_nobody_without_datagram_icmp(
            "--inh-caps=+net_raw --ambient-caps=+net_raw --bounding-set=-all,+net_raw"))
        w.wait_for(lambda m: m.count("Launched " + record) >= 2)
        with open("/proc/%d/status" % w.pid) as f:
            own = dict(l.split(":\t") for l in f.read().splitlines() if l.startswith("Cap"))
        status, _, err = w.stop()
        self.assertEqual((status, err), (-signal.SIGTERM, b""))
        self.assertIn("Ping 127.0.0.1 successful", w.lines()[0])
        caps = dict(l.split(":\t") for l in self.await_lines(os.path.join(w.work, "caps.txt"), 5))
        for field in ("CapInh", "CapPrm", "CapEff", "CapAmb"):
            self.assertEqual(int(caps[field], 16), 0, (field, caps))
        # The watchdog itself keeps CAP_NET_RAW (bit 13) permitted, not effective, not ambient.
        self.assertEqual(int(own["CapPrm"], 16), 1 << 13, own)
        self.assertEqual(int(own["CapEff"], 16), 0, own)
        self.assertEqual(int(own["CapAmb"], 16), 0, own)

    @linux_only
    @unittest.skipUnless(is_root() and shutil.which("unshare") and shutil.which("setpriv"),
                         "needs root to make a network namespace and drop privileges")
    def test_without_icmp_rights_one_hint_goes_to_standard_error(self):
        w = self.watchdog(settings(host="127.0.0.1", failurePingInterval=50, alertInterval=100000))
        os.chmod(w.work, 0o777)
        # A namespace of its own with ICMP datagram sockets allowed for no group, and a user
        # without CAP_NET_RAW.
        w.start(as_nobody_without_datagram_icmp())
        w.wait_for(lambda m: m.count("Could not ping 127.0.0.1 :-(") >= 3)
        status, out, err = w.stop()
        self.assertEqual(out, b"")
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertIn("cannot open an ICMP socket", lines[0])
        self.assertIn("cap_net_raw", lines[0])
        self.assertIn("net.ipv4.ping_group_range", lines[0])


if __name__ == "__main__":
    EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    try:
        unittest.main(verbosity=2)
    finally:
        if WINDOWS:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], check=False)
