"""The settings check of the real program: the exact warnings each settings file gives, none
for a file without a mistake, and the line that sums them up.

Usage: check_test.py PATH_TO_LAPSEWARDEN
Every check runs inside a network and mount namespace made here (loopback only), with a hosts
file of the test's own as the resolver's one source, so that names resolve the same way on
every machine and no lookup leaves the namespace."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

import program_test
from program_test import Watchdog, settings

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HOSTS = "127.0.0.1 localhost\n::1 localhost\n192.0.2.1 gw.test\n2001:db8::2 v6only.test\n"
UNANSWERED = ": every probe will be unanswered"


def is_root():
    return os.geteuid() == 0


def in_namespace(hosts_dir, user_prefix=()):
    """A command prefix: a network namespace with loopback up, and a mount namespace whose
    /etc/hosts and /etc/nsswitch.conf are the test's own."""
    script = ('ip link set lo up && echo "0 2147483647" > /proc/sys/net/ipv4/ping_group_range && '
              'mount --bind "$0/hosts" /etc/hosts && '
              'mount --bind "$0/nsswitch.conf" /etc/nsswitch.conf && exec "$@"')
    return (["unshare", "-n", "-m", "--propagation", "private", "sh", "-c", script, hosts_dir]
            + list(user_prefix))


AS_NOBODY = ("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups")


@unittest.skipUnless(is_root() and shutil.which("unshare"), "needs root to make namespaces")
class SettingsCheckTest(unittest.TestCase):
    def setUp(self):
        self.hosts = tempfile.mkdtemp(prefix="lapsewarden-hosts-")
        os.chmod(self.hosts, 0o755)
        self.addCleanup(shutil.rmtree, self.hosts, ignore_errors=True)
        with open(os.path.join(self.hosts, "hosts"), "w") as f:
            f.write(HOSTS)
        with open(os.path.join(self.hosts, "nsswitch.conf"), "w") as f:
            f.write("hosts: files\n")

    def watchdog(self, text=None):
        w = Watchdog(text)
        self.addCleanup(w.cleanup)
        return w

    def check(self, w, user_prefix=()):
        result = subprocess.run(in_namespace(self.hosts, user_prefix) + [w.exe, "--check"],
                                cwd=w.work, env=w.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode()

    def assert_warnings(self, out, expected, what, errors=0):
        lines = out.splitlines()
        self.assertEqual([l for l in lines if l.startswith("warning")], expected, (what, out))
        self.assertEqual(len([l for l in lines if l.startswith("error")]), errors, (what, out))
        counted = [("%d error" % errors) + ("s" if errors != 1 else "")] if errors else []
        if expected:
            counted.append(("%d warning" % len(expected)) + ("s" if len(expected) != 1 else ""))
        self.assertEqual(lines[-1], ", ".join(counted) or "no problems", (what, out))

    def test_each_settings_file_gives_exactly_its_warnings(self):
        cases = [
            # settings file (None: no file), the warning lines it must give, in order
            (None, []),
            (settings(host="127.0.0.1", alertInterval=90000), []),
            ("[main]\n;host=gw.test\n# host=gw.test\n  ;alertInterval=1\n;hots=x\nhost=::1\n", []),
            ("[main]\nhost=127.0.0.1\nnormalPingInterval=1000\n\nhost=gw.test\nHOST=x\n",
             ["warning: host is given again on line 5 of [main] (first on line 2): line 2 "
              "counts, line 5 is not read",
              "warning: host is given again on line 6 of [main] (first on line 2): line 2 "
              "counts, line 6 is not read"]),
            ("[main]\nalertIntervall=1000\n",
             ['warning: the key "alertIntervall" in [main] is not one the program knows; did '
              'you mean "alertInterval"?']),
            ("[main]\n" + "k" * 100000 + "=1\n",
             ['warning: the key "' + "k" * 40 + '... (100000 bytes)" in [main] is not one the '
              'program knows']),
            (settings(host="nosuch.test"),
             ['warning: host "nosuch.test" is not found (IPv4: no address; IPv6: no address)'
              + UNANSWERED]),
            (settings(host="nosuch.test", ipVersion=4),
             ['warning: host "nosuch.test" is not found (IPv4: no address)' + UNANSWERED]),
            (settings(host=""),
             ["warning: host is empty: the resolver finds no address for it (IPv4: no address; "
              "IPv6: no address)" + UNANSWERED]),
            (settings(host="0.0.0.0"),
             ['warning: host "0.0.0.0" is the unspecified address, which is no host\'s'
              + UNANSWERED]),
            (settings(host="::"),
             ['warning: host "::" is the unspecified address, which is no host\'s' + UNANSWERED]),
            (settings(host="::1", ipVersion=4),
             ['warning: host "::1" is an IPv6 address, but ipVersion=4 probes over IPv4 only'
              + UNANSWERED]),
            (settings(host="127.0.0.1", ipVersion=6),
             ['warning: host "127.0.0.1" is an IPv4 address, but ipVersion=6 probes over IPv6 '
              'only' + UNANSWERED]),
            (settings(host="fe80::1"),
             ['warning: host "fe80::1" is a link-local address without a zone, which names no '
              'link: write it with its interface (fe80::1%eth0)' + UNANSWERED]),
            (settings(host="fe80::1%lo"), []),
            (settings(host="[::1]"),
             ['warning: host "[::1]" is written in brackets, which are no part of an address: '
              'write ::1' + UNANSWERED]),
            (settings(host="127.0.0.1", interface="lo"), []),
            (settings(host="127.0.0.1", interface="nosuch0"),
             ['warning: interface "nosuch0" is no network interface of this machine now'
              + UNANSWERED + " while there is none of that name"]),
            (settings(host="127.0.0.1", sourceAddress="127.0.0.1"), []),
            (settings(host="::1", sourceAddress="::1"), []),
            (settings(host="127.0.0.1", sourceAddress="192.0.2.99"),
             ['warning: sourceAddress "192.0.2.99" cannot be used: it is not an address of this '
              'machine' + UNANSWERED]),
            (settings(host="127.0.0.1", sourceAddress="::1"),
             ['warning: sourceAddress "::1" is an IPv6 address, but host is probed over IPv4'
              + UNANSWERED]),
            (settings(metricsFile="m.prom"), []),
            (settings(metricsFile="/nonexistent-lapsewarden-dir/m.prom"),
             ['warning: metricsFile "/nonexistent-lapsewarden-dir/m.prom": its directory '
              '/nonexistent-lapsewarden-dir/ does not exist: no metrics will be written']),
            (settings(probeTimeout=1500), []),
            (settings(stateFile="gw.state"), []),
            (settings(stateFile="/nonexistent-lapsewarden-dir/gw.state"),
             ['warning: stateFile "/nonexistent-lapsewarden-dir/gw.state": its directory '
              '/nonexistent-lapsewarden-dir/ does not exist: an outage will not survive a '
              'restart']),
            (settings(probeTimeout=0),
             ['warning: probeTimeout "0" is not a number of milliseconds from 1 to 60000: each '
              'probe waits the default 1000 ms']),
            (settings(probeTimeout="2 s"),
             ['warning: probeTimeout "2 s" is not a number of milliseconds from 1 to 60000: each '
              'probe waits the default 1000 ms']),
            (settings(alertInterval=30000),
             ["warning: alertInterval (30000) equals normalPingInterval (30000): the alarm is "
              "raised while the host answers"]),
            (settings(alertInterval=500),
             ["warning: alertInterval (500) is below normalPingInterval (30000): the alarm is "
              "raised while the host answers"]),
            # The commonest mistakes: keys outside [main], which leave the host at localhost.
            ("[mian]\nhost=gw.test\n",
             ["warning: the file has no [main] section, only [mian], whose keys the reader does "
              "not take, so every key takes its default (host = localhost); did you mean [main] "
              "for [mian]?"]),
            ("host=gw.test\nalertInterval=60000\n",
             ["warning: the file has no [main] section: its 2 key lines stand outside any "
              "section, where the reader takes none, so every key takes its default (host = "
              "localhost)"]),
            ("; only a comment\n[other]\nkey=1\n",
             ["warning: the file has no [main] section, only [other], whose keys the reader "
              "does not take, so every key takes its default (host = localhost)"]),
            # Numbers with units, words for numbers, numbers out of range.
            ("[main]\nnormalPingInterval=30 s\nfailurePingInterval=5000ms\nalertInterval=90s\n"
             "beepLength=off\nrunProgramRepeat=once\n",
             ['warning: normalPingInterval "30 s" is not a number: write 30000, in milliseconds: '
              "the default 30000 stands",
              'warning: failurePingInterval "5000ms" is not a number: write 5000, in '
              "milliseconds: the default 5000 stands",
              'warning: alertInterval "90s" is not a number: write 90000, in milliseconds: the '
              "default 90000 stands",
              'warning: beepLength "off" is not a number: the default 100 stands',
              'warning: runProgramRepeat "once" is not a number: the default 0 stands']),
            (settings(alertInterval=99999999999),
             ['warning: alertInterval "99999999999" is out of range (-2147483648 to 2147483647): '
              "the default 90000 stands"]),
            (settings(alertInterval="+95000"), []),
            # Numbers as ping reads them: an octal part is said, a hexadecimal one is read.
            (settings(host="0177.0.0.01"),
             ['warning: host "0177.0.0.01" is read as 127.0.0.1: a part that begins with 0 is '
              'octal, as ping reads it too (177.0.0.1 in decimal is written without the '
              'leading zeros)']),
            (settings(host="0x7f.0.0.1"), []),
            (settings(host="127.1"), []),
            # Pauses that make a busy watch, and a program started on every cycle.
            (settings(normalPingInterval=0, failurePingInterval=10, alertInterval=1000),
             ["warning: normalPingInterval 0 ms is below 100 ms: a host that answers is probed "
              "again as soon as it has, with two log lines each time",
              "warning: failurePingInterval 10 ms is below 100 ms: a silent host is probed "
              "again at once, and a probe that fails at once is repeated every 100 ms"]),
            (settings(normalPingInterval=100, failurePingInterval=100, alertInterval=1000), []),
            (settings(alertInterval=0, runProgram="true"),
             ["warning: alertInterval 0 with runProgramRepeat 0: runProgram is started on every "
              "cycle of an outage, from its first",
              "warning: alertInterval (0) is below normalPingInterval (30000): the alarm is "
              "raised while the host answers"]),
            (settings(alertInterval=0, runProgram="true", runProgramRepeat=-1),
             ["warning: alertInterval (0) is below normalPingInterval (30000): the alarm is "
              "raised while the host answers"]),
            # A comment is a whole line only.
            (settings(host="127.0.0.1 ; the router"),
             ['warning: host "127.0.0.1 ; the router" is not found (IPv4: no address; IPv6: no '
              'address)' + UNANSWERED,
              'warning: host "127.0.0.1 ; the router" holds ";" after a blank, but a comment is '
              'a whole line only (";" or "#" first): all of it is the value']),
            (settings(host="localhost", runProgram="logger down # the router"),
             ['warning: runProgram "logger down # the router" holds "#" after a blank, but a '
              'comment is a whole line only (";" or "#" first): all of it is the value']),
        ]
        for text, expected in cases:
            w = self.watchdog(text)
            status, out, err = self.check(w)
            self.assertEqual(status, 0, (text, out, err))
            self.assert_warnings(out, expected, text and text[:200])

    def test_a_file_with_every_key_set_well_gives_no_problem(self):
        examples = [
            settings(host="127.0.0.1", normalPingInterval=30000, failurePingInterval=5000,
                     alertInterval=90000, beepLength=0, runProgram="true",
                     recoveryProgram="true", runProgramRepeat=600000, metricsFile="m.prom",
                     ipVersion=4, sourceAddress="127.0.0.1", interface="lo", probeTimeout=1500,
                     stateFile="gw.state", journal=0),
            # The README's failover recipe (its route programs need root's ip: found as ip).
            "[main]\nhost=127.0.0.1\nalertInterval=60000\n"
            "runProgram=ip route replace default via 127.0.0.2 dev lo\n"
            "recoveryProgram=ip route replace default via 127.0.0.3 dev lo\n"
            "runProgramRepeat=-1\n",
        ]
        for text in examples:
            w = self.watchdog(text)
            status, out, err = self.check(w)
            self.assertEqual(status, 0, (text, out, err))
            self.assert_warnings(out, [], text)

    def test_the_start_says_in_one_line_that_the_check_would_warn(self):
        cases = [
            ("[mian]\nhost=gw.test\n", 1),
            ("[main]\nnormalPingInterval=3 s\nalertIntervall=5000\n", 2),
            (settings(host="localhost", normalPingInterval=50), 0),
        ]
        for text, mistakes in cases:
            w = self.watchdog(text)
            w.process = subprocess.Popen(in_namespace(self.hosts) + [w.exe], cwd=w.work,
                                         env=w.env(), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            w.wait_for(lambda m: "Ping localhost successful" in m)
            _, _, err = w.stop()
            conf = os.path.join(w.bin, "lapsewarden.conf")
            said = ("lapsewarden: the settings in %s have %d problem%s; lapsewarden --check "
                    "--settings %s says what\n" % (conf, mistakes, "" if mistakes == 1 else "s",
                                                   conf)) if mistakes else ""
            self.assertEqual(program_test.without_sanitizer_notes(err).decode(), said, text)
            self.assertEqual(w.lines()[0][0], "Starting...")  # the log as always

    def test_the_host_line_says_where_the_probes_go(self):
        cases = [
            (None, "host = localhost (default: key missing) -> 127.0.0.1 over IPv4"),
            (settings(host="gw.test"), "host = gw.test (from the file) -> 192.0.2.1 over IPv4"),
            (settings(host="v6only.test"),
             "host = v6only.test (from the file) -> 2001:db8::2 over IPv6"),
            (settings(host="localhost", ipVersion=6),
             "host = localhost (from the file) -> ::1 over IPv6"),
            (settings(host="2001:DB8:0:0:1:0:0:1"),
             "host = 2001:DB8:0:0:1:0:0:1 (from the file) -> 2001:db8::1:0:0:1 over IPv6"),
            (settings(host="nosuch.test"), "host = nosuch.test (from the file)"),
            (settings(host="0x7f000001"),
             "host = 0x7f000001 (from the file) -> 127.0.0.1 over IPv4"),
            (settings(probeTimeout=60001),
             "probeTimeout = 1000 (default: 60001 is not within 1 to 60000)"),
        ]
        for text, line in cases:
            w = self.watchdog(text)
            _, out, _ = self.check(w)
            self.assertIn(line, out.splitlines(), out)

    def test_the_shipped_settings_file_gives_no_warning_and_sets_nothing(self):
        with open(os.path.join(SOURCE, "packaging", "lapsewarden.conf")) as f:
            w = self.watchdog(f.read())
        status, out, _ = self.check(w)
        self.assertEqual(status, 0, out)
        self.assert_warnings(out, [], "the shipped file")
        keys = [l for l in out.splitlines() if " = " in l]
        self.assertGreaterEqual(len(keys), 6, out)
        self.assertTrue(all("(default: key missing)" in l for l in keys), out)
        # A line the user appends is the one read.
        with open(os.path.join(w.bin, "lapsewarden.conf"), "a") as f:
            f.write("host=gw.test\n")
        _, out, _ = self.check(w)
        self.assertIn("host = gw.test (from the file) -> 192.0.2.1 over IPv4", out.splitlines())
        self.assert_warnings(out, [], "the shipped file with a host appended")

    def test_a_settings_file_that_cannot_be_read_is_said_by_the_check_and_at_start(self):
        w = self.watchdog(settings(host="gw.test"))
        conf = os.path.join(w.bin, "lapsewarden.conf")
        os.chmod(conf, 0o000)
        os.chmod(w.exe, 0o755)
        os.chmod(w.work, 0o777)
        status, out, _ = self.check(w, AS_NOBODY)
        self.assertEqual(status, 0, out)
        self.assertEqual(out.splitlines()[0],
                         "settings file: %s (cannot be read: permission denied)" % conf)
        self.assertIn("warning: the settings file cannot be read (permission denied): every key "
                      "takes its default", out.splitlines())
        self.assertIn("host = localhost (default: key missing) -> 127.0.0.1 over IPv4",
                      out.splitlines())

        # A start goes on with the defaults, and says why on standard error first.
        w.process = subprocess.Popen(in_namespace(self.hosts, AS_NOBODY) + [w.exe], cwd=w.work,
                                     env=w.env(), stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        w.wait_for(lambda m: "Ping localhost successful" in m)
        _, _, err = w.stop()
        self.assertEqual(program_test.without_sanitizer_notes(err).decode(),
                         "lapsewarden: the settings file %s cannot be read (permission denied), "
                         "so the defaults stand\n" % conf)

    def test_a_metrics_file_over_the_log_or_the_settings_is_an_error(self):
        for key, value, what in (("metricsFile", "lapsewarden.log", "the log lapsewarden.log"),
                                 ("metricsFile", "./lapsewarden.log", "the log lapsewarden.log"),
                                 ("metricsFile", "../bin/lapsewarden.conf",
                                  "the settings file itself"),
                                 ("stateFile", "lapsewarden.log", "the log lapsewarden.log")):
            w = self.watchdog(settings(**{key: value}))
            status, out, _ = self.check(w)
            self.assertEqual(status, 1, out)
            self.assertIn('error: %s is "%s" in %s, but that is %s, which every cycle '
                          'would replace: the watchdog would not start'
                          % (key, value, os.path.join(w.bin, "lapsewarden.conf"), what),
                          out.splitlines())
            self.assertEqual(w.log(), b"")

    def test_a_directory_in_place_of_the_settings_file_is_said(self):
        w = self.watchdog()
        os.mkdir(os.path.join(w.bin, "lapsewarden.conf"))
        _, out, _ = self.check(w)
        self.assertIn("(cannot be read: it is a directory)", out.splitlines()[0])
        self.assert_warnings(out, ["warning: the settings file cannot be read (it is a "
                                   "directory): every key takes its default"], "a directory")

    def test_an_error_is_counted_first_in_the_summary(self):
        w = self.watchdog(settings(failurePingInterval=-1, beepLength="off"))
        status, out, _ = self.check(w)
        self.assertEqual(status, 1, out)
        self.assert_warnings(out, ['warning: beepLength "off" is not a number: the default 100 '
                                   'stands'], "an error and a warning", errors=1)


if __name__ == "__main__":
    program_test.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
