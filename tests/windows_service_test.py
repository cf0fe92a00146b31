"""The program as a Windows service under Wine's own service manager: started with --service, it
watches in a folder of its own under ProgramData, reads its settings again at PARAMCHANGE in the
same process, ends within the pause at STOP, and stops with its own code 78 when its settings are
refused; started so outside the service manager, it says so at once.

Usage: windows_service_test.py LAPSEWARDEN.EXE SERVICE_CONTROL.EXE (under the WINEPREFIX of the
environment, which the Windows stage makes for its tests). The wineserver is kept alive for the
whole test, since a service dies with the server that started it, and ended at its end; the
services are created and deleted within the test's prefix only."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import documents

WINE = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver"
PROGRAM = CONTROL = None
PREFIX = os.environ.get("WINEPREFIX", "")
STOPPED, START_PENDING, STOP_PENDING, RUNNING = 1, 2, 3, 4


def wine(*arguments, timeout=120):
    """Runs a Windows program; returns (status, output). Its output goes to a file, never a pipe:
    the processes the wineserver starts for it would hold a pipe open after it ends."""
    with tempfile.TemporaryFile() as out:
        status = subprocess.run([WINE] + list(arguments), stdin=subprocess.DEVNULL, stdout=out,
                                stderr=subprocess.STDOUT, timeout=timeout,
                                env=dict(os.environ, WINEDEBUG="-all")).returncode
        out.seek(0)
        return status, out.read().decode("latin-1")


def windows_path(path):
    """The path under the prefix's drive C as Windows names it."""
    relative = os.path.relpath(path, os.path.join(PREFIX, "drive_c"))
    return "C:\\" + relative.replace("/", "\\")


@unittest.skipUnless(PREFIX and os.path.isdir(os.path.join(PREFIX, "drive_c")),
                     "needs the Windows stage's Wine prefix")
class WindowsServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # A fresh server whose first process starts the prefix's services with Wine's eventlog
        # channel on, its standard error in a file: the services inherit both, and what a
        # service reports to the Application log is written there with its type and ID.
        subprocess.run([WINESERVER, "-k"], check=False)
        subprocess.run([WINESERVER, "-w"], check=False, timeout=60)
        subprocess.run([WINESERVER, "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        cls.events_file = tempfile.NamedTemporaryFile(prefix="lw-eventlog-", suffix=".txt")
        subprocess.run([WINE, "sc", "query", "eventlog"], stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=cls.events_file, timeout=120,
                       env=dict(os.environ, WINEDEBUG="+eventlog"))

    @classmethod
    def events(cls):
        """Each event reported so far: (type, ID, text), type 1 error, 2 warning, 4 information."""
        with open(cls.events_file.name, "rb") as f:
            lines = f.read().decode("latin-1").splitlines()
        reported = []
        pending = {}  # by thread: the call's type and ID, before the line with its text
        for line in lines:
            call = re.match(r"([0-9a-f]+):fixme:advapi:ReportEventW \([0-9A-F]+,0x([0-9a-f]{4}),"
                            r"0x[0-9a-f]{4},0x([0-9a-f]{8}),", line)
            if call:
                pending[call.group(1)] = (int(call.group(2), 16), int(call.group(3), 16))
                continue
            text = re.match(r'([0-9a-f]+):\w+:eventlog:ReportEventW L"(.*)"$', line)
            if text and text.group(1) in pending:
                reported.append(pending.pop(text.group(1)) + (text.group(2),))
        return reported

    @classmethod
    def tearDownClass(cls):
        subprocess.run([WINESERVER, "-k"], check=False)
        subprocess.run([WINESERVER, "-w"], check=False, timeout=60)

    def setUp(self):
        self.name = "lapsewarden-t%d%s" % (os.getpid(), self.id().rsplit("_", 1)[-1][:6])
        self.folder = os.path.join(PREFIX, "drive_c", "ProgramData", "lapsewarden",
                                   self.name[len("lapsewarden-"):])
        self.bin = tempfile.mkdtemp(prefix="lw-service-", dir=os.path.join(PREFIX, "drive_c"))
        self.addCleanup(shutil.rmtree, self.bin, True)
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy2(PROGRAM, os.path.join(self.bin, "lapsewarden.exe"))
        shutil.copy2(CONTROL, os.path.join(self.bin, "service_control.exe"))
        self.exe = windows_path(os.path.join(self.bin, "lapsewarden.exe"))

    def settings(self, text):
        with open(os.path.join(self.bin, "lapsewarden.conf"), "w", newline="\r\n") as f:
            f.write(text)

    def create(self):
        status, out = wine("sc", "create", self.name, "binPath=", self.exe + " --service")
        self.assertEqual(status, 0, out)
        self.addCleanup(self.delete)

    def delete(self):
        if self.query()[0] != STOPPED:
            self.control("stop")
            self.wait_state(STOPPED)
        wine("sc", "delete", self.name)

    def control(self, what):
        return wine(os.path.join(self.bin, "service_control.exe"), self.name, what)[0]

    def query(self):
        """(state, Win32 exit code, service-specific exit code, process id)."""
        status, out = wine(os.path.join(self.bin, "service_control.exe"), self.name, "query")
        self.assertEqual(status, 0, out)
        return tuple(int(x) for x in out.split())

    def wait_state(self, state, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            now = self.query()
            if now[0] == state:
                return now
            time.sleep(0.2)
        self.fail("the service never reached state %d: %r" % (state, self.query()))

    def log(self):
        path = os.path.join(self.folder, "lapsewarden.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def wait_log(self, condition, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            text = self.log()
            if condition(text):
                return text
            time.sleep(0.1)
        self.fail("the log never showed it: %r" % self.log()[-2000:])

    def test_the_service_watches_in_its_folder_reloads_and_stops_within_the_pause(self):
        self.settings("[main]\nhost=127.0.0.1\nnormalPingInterval=300\n")
        self.create()
        wine("net", "start", self.name)
        _, _, _, pid = self.wait_state(RUNNING)
        self.wait_log(lambda t: "Ping 127.0.0.1 successful" in t)
        # Not in the service manager's working directory, the system's folder.
        for system in ("windows", os.path.join("windows", "system32")):
            self.assertFalse(os.path.exists(os.path.join(PREFIX, "drive_c", system,
                                                         "lapsewarden.log")))
        self.assertTrue(os.path.exists(os.path.join(self.folder, "lapsewarden.state")))

        # PARAMCHANGE: the settings read again in the same process, as SIGHUP on Linux.
        self.settings("[main]\nhost=127.0.0.2\nnormalPingInterval=60000\n")
        self.assertEqual(self.control("paramchange"), 0)
        text = self.wait_log(lambda t: "Ping 127.0.0.2 successful" in t)
        self.assertEqual(self.query()[3], pid)
        self.assertEqual(text.count("Starting..."), 1, text)

        # STOP in a pause of a minute: the watch ends within it, its last line whole.
        time.sleep(1)
        asked = time.monotonic()
        self.assertEqual(self.control("stop"), 0)
        self.assertEqual(self.wait_state(STOPPED)[:3], (STOPPED, 0, 0))
        self.assertLess(time.monotonic() - asked, 30)
        text = self.log()
        self.assertTrue(text.endswith("\r\n"), text[-200:])
        self.assertIn("Last good ping was", text.splitlines()[-1])

    def test_the_guides_service_commands_run_as_written(self):
        # The guide's program folder and service name, within the test's own prefix.
        section = documents.guide().split("### As a service", 1)[1]
        block = section.split("\n\n    ", 1)[1].split("\n\n", 1)[0]
        commands = [line.strip() for line in block.splitlines()]
        self.assertTrue(commands[0].startswith("sc create lapsewarden "), commands)
        folder = os.path.join(PREFIX, "drive_c", "lapsewarden")
        os.makedirs(folder)
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy2(PROGRAM, os.path.join(folder, "lapsewarden.exe"))
        with open(os.path.join(folder, "lapsewarden.conf"), "w", newline="\r\n") as f:
            f.write("[main]\nhost=127.0.0.1\nnormalPingInterval=300\n")
        self.name = "lapsewarden"
        self.folder = os.path.join(PREFIX, "drive_c", "ProgramData", "lapsewarden")
        log = os.path.join(self.folder, "lapsewarden.log")
        if os.path.exists(log):
            os.remove(log)
        for command in commands:
            # Words as the command prompt splits them: at blanks, outside double quotes.
            words = [w.replace('"', "") for w in re.findall(r'(?:[^\s"]|"[^"]*")+', command)]
            status, out = wine(*words)
            self.assertEqual(status, 0, (command, out))
            if words[1] == "create":
                self.addCleanup(self.delete)
        self.wait_state(RUNNING)
        self.wait_log(lambda t: "Ping 127.0.0.1 successful" in t)
        status, out = wine(os.path.join(self.bin, "service_control.exe"), self.name, "config")
        self.assertEqual(out.strip(), "2 C:\\lapsewarden\\lapsewarden.exe --service")  # automatic
        status, out = wine("sc", "stop", "lapsewarden")
        self.assertEqual(status, 0, out)
        self.assertEqual(self.wait_state(STOPPED)[:3], (STOPPED, 0, 0))

    def test_the_services_events_reach_the_application_log_with_their_types_and_ids(self):
        # An alert interval below the pause: every cycle raises the alarm and the next answer
        # ends the outage; the alarm program cannot be started.
        self.settings("[main]\nhost=127.0.0.1\nnormalPingInterval=300\nalertInterval=1\n"
                      "runProgram=C:\\lapsewarden-no-such\\alarm.exe\n")
        before = len(self.events())
        self.create()
        wine("net", "start", self.name)
        self.wait_state(RUNNING)
        self.wait_log(lambda t: t.count("Error running") >= 2)
        self.assertEqual(self.control("stop"), 0)
        self.wait_state(STOPPED)
        deadline = time.monotonic() + 30
        while not any(e[1] == 8 for e in self.events()[before:]) and time.monotonic() < deadline:
            time.sleep(0.2)
        events = self.events()[before:]
        self.assertEqual(events[0], (4, 1, "Starting..."), events)
        kinds = {(kind, number) for kind, number, _ in events}
        self.assertIn((2, 2), kinds)  # the alarm line, a warning
        self.assertIn((1, 6), kinds)  # the alarm program not started, an error
        self.assertIn((4, 3), kinds)  # the answer that ends the outage
        self.assertEqual(events[-1], (4, 8, "Stopped, as the service manager asked"))
        alarms = [text for kind, number, text in events if number == 2]
        self.assertTrue(all(re.fullmatch(r"No ping for \d+ms", a) for a in alarms), alarms)
        # Not every probe's line: an answer that ends no outage, a pause, reports nothing.
        self.assertNotIn("Last good ping", " ".join(text for _, _, text in events))
        # Each answer after an alarm ends an outage; the first, at the start, ends none.
        log = self.log()
        self.assertEqual(log.count("Ping 127.0.0.1 successful") - 1,
                         sum(1 for e in events if e[1] == 3), (log, events))

    def reg_query(self, key):
        status, out = wine("reg", "query", key)
        return out if status == 0 else None

    def test_install_and_remove_make_and_end_the_service_of_a_settings_file(self):
        # gw.conf gives the service lapsewarden-gw, its folder ProgramData\lapsewarden\gw.
        self.name = "lapsewarden-gw"
        self.folder = os.path.join(PREFIX, "drive_c", "ProgramData", "lapsewarden", "gw")
        settings = os.path.join(self.bin, "gw.conf")
        with open(settings, "w", newline="\r\n") as f:
            f.write("[main]\nhost=127.0.0.1\nnormalPingInterval=300\n")
        exe = os.path.join(self.bin, "lapsewarden.exe")
        status, out = wine(exe, "--install-service", "--settings", windows_path(settings))
        self.assertEqual(status, 0, out)
        command = '"%s" --service --settings "%s"' % (self.exe, windows_path(settings))
        self.assertEqual(out, "lapsewarden: the service lapsewarden-gw is installed, started "
                              "automatically: %s; start it now with: sc start lapsewarden-gw\n"
                         % command)
        self.addCleanup(wine, "sc", "delete", self.name)
        key = "HKLM\\SYSTEM\\CurrentControlSet\\Services\\"
        service = self.reg_query(key + self.name)
        self.assertRegex(service, r"Start\s+REG_DWORD\s+0x2\b")  # automatic
        self.assertIn("Watches whether a network host answers ping", service)
        source = self.reg_query(key + "EventLog\\Application\\" + self.name)
        self.assertRegex(source, r"EventMessageFile\s+REG_EXPAND_SZ\s+"
                                 r"%SystemRoot%\\System32\\EventCreate\.exe")
        status, out = wine(os.path.join(self.bin, "service_control.exe"), self.name, "config")
        self.assertEqual(out.strip(), "2 " + command)
        # Once only: a second install says why, in the system's words.
        status, out = wine(exe, "--install-service", "--settings", windows_path(settings))
        self.assertEqual(status, 1, out)
        self.assertTrue(out.startswith("lapsewarden: the service lapsewarden-gw cannot be "
                                       "installed: "), out)
        self.assertEqual(out.count("\n"), 1, out)
        wine("sc", "start", self.name)
        self.wait_state(RUNNING)
        self.wait_log(lambda t: "Ping 127.0.0.1 successful" in t)
        # Remove stops it, waiting for the stop, then deletes it and its source.
        status, out = wine(exe, "--remove-service", "--settings", windows_path(settings))
        self.assertEqual((status, out), (0, "lapsewarden: the service lapsewarden-gw is stopped "
                                            "and removed, with its events' source\n"))
        self.assertIsNone(self.reg_query(key + "EventLog\\Application\\" + self.name))
        status, _ = wine(os.path.join(self.bin, "service_control.exe"), self.name, "query")
        self.assertEqual(status, 1060 & 0xFF)  # ERROR_SERVICE_DOES_NOT_EXIST, as Linux keeps it
        self.assertTrue(self.log().endswith("\r\n"))
        status, out = wine(exe, "--remove-service", "--settings", windows_path(settings))
        self.assertEqual(status, 1, out)
        self.assertTrue(out.startswith("lapsewarden: the service lapsewarden-gw cannot be "
                                       "removed: "), out)

    def test_a_refused_start_stops_the_service_with_its_own_code_78(self):
        self.settings("[main]\nhost=127.0.0.1\nfailurePingInterval=-1\n")
        self.create()
        wine("net", "start", self.name)
        deadline = time.monotonic() + 60
        while self.query()[:3] != (STOPPED, 1066, 78) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertEqual(self.query()[:3], (STOPPED, 1066, 78))  # ERROR_SERVICE_SPECIFIC_ERROR
        self.assertNotIn("Starting...", self.log())
        # Its reason, which a console would show on standard error, and the stop, an error.
        deadline = time.monotonic() + 30
        while not any(e[1] == 10 for e in self.events()) and time.monotonic() < deadline:
            time.sleep(0.2)
        events = self.events()
        reasons = [e for e in events if e[1] == 9 and "failurePingInterval is -1" in e[2]]
        self.assertEqual(len(reasons), 1, events)
        self.assertEqual(reasons[0][0], 2)
        self.assertIn((1, 10, "Stopped with exit status 78: its settings are refused"), events)

    def test_service_outside_the_service_manager_fails_at_once(self):
        # Not after the dispatcher's wait (10 s under Wine): within a few seconds of what a
        # start of the program costs here, measured beside it, however busy the machine.
        exe = os.path.join(self.bin, "lapsewarden.exe")
        started = time.monotonic()
        wine(exe, "--version")
        baseline = time.monotonic() - started
        asked = time.monotonic()
        status, out = wine(exe, "--service")
        self.assertEqual(status, 2, out)
        self.assertIn("lapsewarden: --service cannot be used here: no service of the service "
                      "manager runs as this process", out)
        self.assertLess(time.monotonic() - asked, baseline + 5)


@unittest.skipUnless(PREFIX and os.path.isdir(os.path.join(PREFIX, "drive_c"))
                     and os.geteuid() == 0 and shutil.which("ip"),
                     "needs the Windows stage's Wine prefix, and root for a namespace")
class WindowsServiceProbeTest(WindowsServiceTest):
    """The same service manager, its wineserver started in a network namespace of the test's
    own, where 192.0.2.1 is routed to a neighbour that is never there: every probe waits its
    whole time-out."""

    @classmethod
    def setUpClass(cls):
        cls.namespace = "lwsvc-%d" % os.getpid()
        subprocess.run([WINESERVER, "-k"], check=False)
        subprocess.run([WINESERVER, "-w"], check=False, timeout=60)
        subprocess.run(["ip", "netns", "add", cls.namespace], check=True)
        in_ns = ["ip", "-n", cls.namespace]
        for command in (["link", "set", "lo", "up"],
                        ["link", "add", "v0", "type", "veth", "peer", "name", "v1"],
                        ["link", "set", "v0", "up"], ["link", "set", "v1", "up"],
                        ["addr", "add", "198.51.100.1/30", "dev", "v0"],
                        ["neigh", "add", "198.51.100.2", "lladdr", "02:00:00:00:00:02", "dev",
                         "v0", "nud", "permanent"],
                        ["route", "add", "192.0.2.0/24", "via", "198.51.100.2", "dev", "v0"]):
            subprocess.run(in_ns + command, check=True)
        subprocess.run(["ip", "netns", "exec", cls.namespace, WINESERVER, "-p"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        cls.events_file = tempfile.NamedTemporaryFile(prefix="lw-eventlog-", suffix=".txt")
        subprocess.run(["ip", "netns", "exec", cls.namespace, WINE, "sc", "query", "eventlog"],
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=cls.events_file, timeout=120, env=dict(os.environ, WINEDEBUG="-all"))

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        subprocess.run(["ip", "netns", "del", cls.namespace], check=False)

    def test_a_stop_during_a_probe_ends_the_service_after_it(self):
        self.settings("[main]\nhost=192.0.2.1\nprobeTimeout=15000\nfailurePingInterval=100\n"
                      "alertInterval=1000000\n")
        self.create()
        wine("net", "start", self.name)
        self.wait_state(RUNNING)
        self.wait_log(lambda t: "Could not ping 192.0.2.1 :-(" in t)
        # A cycle is a 15 s probe and a pause of 0.1 s: now it is in the next probe, with
        # seconds to spare for the controls however slowly Wine starts them.
        time.sleep(0.5)
        before = self.log().count("Could not ping")
        self.assertEqual(self.control("stop"), 0)
        self.assertEqual(self.query()[0], STOP_PENDING)
        self.assertEqual(self.wait_state(STOPPED)[:3], (STOPPED, 0, 0))
        text = self.log()
        # The probe in flight was ended by its time-out, logged whole, and no other began.
        self.assertEqual(text.count("Could not ping"), before + 1, text)
        self.assertTrue(text.endswith("\r\n"), text[-200:])
        self.assertIn("Last good ping was", text.splitlines()[-1])

    # What the class above runs needs no silent host.
    test_the_readmes_service_commands_run_as_written = None
    test_the_service_watches_in_its_folder_reloads_and_stops_within_the_pause = None
    test_the_services_events_reach_the_application_log_with_their_types_and_ids = None
    test_a_refused_start_stops_the_service_with_its_own_code_78 = None
    test_install_and_remove_make_and_end_the_service_of_a_settings_file = None
    test_service_outside_the_service_manager_fails_at_once = None


if __name__ == "__main__":
    PROGRAM, CONTROL = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
