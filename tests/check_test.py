"""The settings check of the real program: the exact warnings each settings file gives, none
for a file without a mistake, and the line that sums them up.

Usage: check_test.py PATH_TO_LAPSEWARDEN
Every check runs inside a network and mount namespace made here (loopback only), with a hosts
file of the test's own as the resolver's one source, so that names resolve the same way on
every machine and no lookup leaves the namespace."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import documents
import program_test
from program_test import Watchdog, settings

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
HOSTS = "127.0.0.1 localhost\n::1 localhost\n192.0.2.1 gw.test\n2001:db8::2 v6only.test\n"
RELOAD_REFUSES = ": a reload refuses these settings and keeps the watch"
UNANSWERED = ": every probe will be unanswered"


def is_root():
    return os.geteuid() == 0


def in_namespace(hosts_dir, user_prefix=(), groups="0 2147483647", setup=""):
    """A command prefix: a network namespace with loopback up, ICMP datagram sockets for the
    groups given, and a mount namespace whose /etc/hosts and /etc/nsswitch.conf are the test's
    own; setup, shell commands, runs in it first."""
    script = ('ip link set lo up && echo "%s" > /proc/sys/net/ipv4/ping_group_range && %s'
              'mount --bind "$0/hosts" /etc/hosts && '
              'mount --bind "$0/nsswitch.conf" /etc/nsswitch.conf && exec "$@"' % (groups, setup))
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

    def check(self, w, user_prefix=(), arguments=(), env=None, **namespace):
        result = subprocess.run(in_namespace(self.hosts, user_prefix, **namespace)
                                + [w.exe, "--check"] + list(arguments),
                                cwd=w.work, env=env or w.env(), stdin=subprocess.DEVNULL,
                                capture_output=True, timeout=60)
        return result.returncode, result.stdout.decode("latin-1"), result.stderr.decode()

    def assert_warnings(self, out, expected, what, errors=0):
        """The report's warnings are expected's, in order; with errors a count, that many
        error lines; with errors a list, exactly those error lines."""
        lines = out.splitlines()
        self.assertEqual([l for l in lines if l.startswith("warning")], expected, (what, out))
        if isinstance(errors, list):
            self.assertEqual([l for l in lines if l.startswith("error")], errors, (what, out))
            errors = len(errors)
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
             ['warning: host "fe80::1" is a link-local address without a zone: this user\'s '
              'probes leave on a datagram socket, which sends none to it without a zone or an '
              'interface: write it with its zone (fe80::1%IFACE, IFACE its link; no interface '
              'has a link-local route now) or set interface=IFACE' + UNANSWERED]),
            (settings(host="fe80::1%lo"), []),
            (settings(host="fe80::1%nosuch0"),
             ['warning: host "fe80::1%nosuch0": its zone "nosuch0" is no network interface of '
              'this machine now' + UNANSWERED + " while there is none of that name"]),
            (settings(host="fe80::1%99"),
             ['warning: host "fe80::1%99": its zone "99" is no network interface of this '
              'machine now' + UNANSWERED + " while there is none of that number"]),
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
            # The link's verdict: what cannot work as written.
            (settings(host="127.0.0.1", latencyAlarm=1000),
             ["warning: latencyAlarm (1000 ms) is not below probeTimeout (1000 ms), the longest "
              "a probe waits for its answer: no average of answered probes can be above it"]),
            (settings(host="127.0.0.1", latencyAlarm=900, lossAlarmPercent=30, lossWindow=20), []),
            (settings(host="127.0.0.1", lossAlarmPercent=30, lossWindow=1),
             ['warning: lossWindow "1" is not a number from 2 to 1000: the default 20 stands: '
              "the link is judged over that many probes"]),
            (settings(host="127.0.0.1", lossWindow=1),
             ['warning: lossWindow "1" is not a number from 2 to 1000: the default 20 stands']),
            # Every key with a range in the key table is judged by it.
            (settings(host="127.0.0.1", recoveryHoldDown=-5),
             ['warning: recoveryHoldDown "-5" is not a number from 0 to 2147483647: the default '
              "0 stands: the recovery program starts at the first answer"]),
            (settings(host="127.0.0.1", latencyAlarm=60001),
             ['warning: latencyAlarm "60001" is not a number from 0 to 60000: the default 0 '
              "stands, which judges nothing"]),
            (settings(host="127.0.0.1", lossAlarmPercent=101),
             ['warning: lossAlarmPercent "101" is not a number from 0 to 100: the default 0 '
              "stands, which judges nothing"]),
            (settings(host="127.0.0.1", degradedProgram="true"),
             ["warning: degradedProgram is set, but neither lossAlarmPercent nor latencyAlarm "
              "is: it is never started"]),
            (settings(host="127.0.0.1", lossAlarmPercent=30, degradedProgram="nosuch-program"),
             ['warning: degradedProgram: "nosuch-program" is not found on PATH (this shell\'s: '
              + os.environ.get("PATH", "") + ") or is not executable: every start will fail"]),
            # The commonest mistakes: keys outside the first [main], which leave the host at
            # localhost: an error, since a reload refuses such settings.
            ("[mian]\nhost=gw.test\n",
             ["error: the file has no [main] section, only [mian], whose 1 key line (host) the "
              "reader does not take, so every key takes its default and the host watched is "
              "localhost; did you mean [main] for [mian]?" + RELOAD_REFUSES]),
            ("host=gw.test\nalertInterval=60000\n",
             ["error: the file has no [main] section: its 2 key lines (host and alertInterval) "
              "stand outside any section, where the reader takes none, so every key takes its "
              "default and the host watched is localhost" + RELOAD_REFUSES]),
            ("; only a comment\n[other]\nkey=1\n",
             ["error: the file has no [main] section, only [other], whose 1 key line (key) the "
              "reader does not take, so every key takes its default and the host watched is "
              "localhost" + RELOAD_REFUSES]),
            # A block pasted with its own [main] below the shipped file's, whose [main] holds
            # only comments: none of its keys is read.
            ("[main]\n;host=localhost\n\n[main]\nhost=203.0.113.10\nalertInterval=60000\n",
             ["error: the first [main] section holds no key: the file's 2 key lines (host and "
              "alertInterval) stand after it, in a later [main] or before any section, where "
              "the reader takes none, so every key takes its default and the host watched is "
              "localhost; the reader takes only the first [main]: put the keys there"
              + RELOAD_REFUSES]),
            # Beside keys that are read, the ones ignored are named.
            ("[main]\nhost=127.0.0.1\n[main]\nalertInterval=60000\nrunProgram=true\n",
             ["warning: only the first [main] section is read: the 2 key lines outside it "
              "(alertInterval and runProgram) are ignored"]),
            # One lost probe is not yet an outage: an alert interval that it passes is said.
            (settings(host="127.0.0.1", normalPingInterval=1000, probeTimeout=500,
                      failurePingInterval=500, alertInterval=2000),
             ["warning: alertInterval (2000) is not above normalPingInterval + probeTimeout + "
              "failurePingInterval (2000 ms): a single lost probe raises the alarm; above 2000 "
              "tolerates one"]),
            (settings(host="127.0.0.1", normalPingInterval=1000, probeTimeout=500,
                      failurePingInterval=500, alertInterval=2001), []),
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
            (settings(normalPingInterval=0, failurePingInterval=10, alertInterval=1100),
             ["warning: normalPingInterval 0 ms is below 100 ms: a host that answers is probed "
              "again as soon as it has, with two log lines each time",
              "warning: failurePingInterval 10 ms is below 100 ms: a silent host is probed "
              "again at once, and a probe that fails at once is repeated every 100 ms"]),
            (settings(normalPingInterval=100, failurePingInterval=100, alertInterval=1300), []),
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
            errors = [l for l in expected if l.startswith("error")]
            warnings = [l for l in expected if not l.startswith("error")]
            # An error (a start or a reload refused) is status 1; a warning alone is not.
            self.assertEqual(status, 1 if errors else 0, (text, out, err))
            self.assert_warnings(out, warnings, text and text[:200], errors)
            # --strict: the same report, and status 1 for any finding, 0 only for none.
            strict, strict_out, _ = self.check(w, arguments=["--strict"])
            self.assertEqual(strict, 1 if expected else 0, (text, strict_out))
            self.assertEqual(strict_out.splitlines()[:-2], out.splitlines()[:-2], text)
            self.assertEqual(strict_out.splitlines()[-1], out.splitlines()[-1], text)

    def test_the_report_says_where_each_value_came_from_and_the_check_writes_no_log(self):
        cases = [
            # settings, lines the report must hold, exit status
            (None, ["(not found: the defaults stand)", "host = localhost (default: key missing)",
                    "alertInterval = 90000 (default: key missing)"], 0),
            ("[main]\nhost=gw.test\nnormalPingInterval=30 s\nfailurePingInterval=\n",
             ["(found and read)", "host = gw.test (from the file) -> 192.0.2.1 over IPv4",
              'normalPingInterval = 30000 (default: "30 s" is not a number)',
              "failurePingInterval = 5000 (default: empty value)"], 0),
            ("[main]\nhost=localhost\n[main]\nhost=b\n",
             ["host = localhost (from the file) -> 127.0.0.1 over IPv4",
              "warning: only the first [main] section is read: the 1 key line outside it (host) "
              "is ignored"], 0),
            ("[main]\nhost=localhost\n[main]\n;host=b\n",
             ["warning: only the first [main] section is read; the others are ignored"], 0),
            ("[main]\nrunProgram=" + "x" * 513 + "\n",
             ["warning: runProgram is 513 characters long, over 512: every start will fail"], 0),
            ("[main]\nrecoveryProgram=sh -c 'open\n",
             ["warning: recoveryProgram: it cannot be split into words: a quote is not closed, it "
              "ends in a backslash, or it is blank: every start will fail"], 0),
            ("[main]\nrunProgram=lapsewarden-no-such-alarm --now\n",
             ['warning: runProgram: "lapsewarden-no-such-alarm" is not found on PATH (this '
              "shell's: " + os.environ.get("PATH", "/usr/bin:/bin") + ") or is not executable: "
              "every start will fail"], 0),
            ("[main]\nipVersion=v6\nmetricsFile=m.prom\n",
             ["ipVersion = v6 (from the file)", "metricsFile = m.prom (from the file)",
              "sourceAddress =  (default: key missing)", "interface =  (default: key missing)",
              'warning: ipVersion "v6" is neither 4 nor 6: IPv4 is tried first, then IPv6'], 0),
            ("[main]\nfailurePingInterval=-1\n",
             ["error: failurePingInterval is -1 in ", "the watchdog would not start"], 1),
            ("[main]\nsourceAddress=gw\n",
             ['error: sourceAddress is "gw" in ', "the watchdog would not start"], 1),
            ("[main]\ninterface=a b\n",
             ['error: interface is "a b" in ', "the watchdog would not start"], 1),
        ]
        for text, expected, code in cases:
            w = self.watchdog(text)
            status, out, err = self.check(w)
            self.assertEqual(status, code, (text, out, err))
            for line in expected:
                self.assertIn(line, out, (text, out))
            found = out.splitlines()[-1] != "no problems"
            self.assertEqual(self.check(w, arguments=["--strict"])[0], 1 if found else 0, text)
            self.assertRegex(out.splitlines()[-2],
                             r"\Athe first log line would begin: \d\d/\d\d/\d\d \d\d:\d\d:\d\d\Z")
            self.assertEqual(w.log(), b"", text)  # the check writes no log

    def test_the_first_line_names_the_file_a_link_leads_to(self):
        # As the package puts a link beside the program: the report names the file one edits.
        w = self.watchdog(settings(host="127.0.0.1"))
        conf = os.path.join(w.bin, "lapsewarden.conf")
        real = os.path.join(w.work, "edited.conf")
        shutil.move(conf, real)
        os.symlink(real, conf)
        _, out, _ = self.check(w)
        self.assertEqual(out.splitlines()[0],
                         "settings file: %s -> %s (found and read)" % (conf, os.path.realpath(real)))
        # A file named as it is: one name.
        _, out, _ = self.check(w, arguments=["--settings", "edited.conf"])
        self.assertEqual(out.splitlines()[0], "settings file: edited.conf (found and read)")

    def test_a_file_with_every_key_set_well_gives_no_problem(self):
        examples = [
            settings(host="127.0.0.1", normalPingInterval=30000, failurePingInterval=5000,
                     alertInterval=90000, beepLength=0, runProgram="true",
                     recoveryProgram="true", runProgramRepeat=600000, metricsFile="m.prom",
                     ipVersion=4, sourceAddress="127.0.0.1", interface="lo", probeTimeout=1500,
                     stateFile="gw.state", journal=0),
            # The guide's failover recipe (its route programs need root's ip: found as ip).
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
            # Out of range, as the check says it too.
            (settings(host="localhost", normalPingInterval=50, lossAlarmPercent=150), 1),
        ]
        outside = (" (its keys stand outside the first [main] section, so the host watched is "
                   "localhost)")
        for text, mistakes in cases:
            w = self.watchdog(text)
            w.process = subprocess.Popen(in_namespace(self.hosts) + [w.exe], cwd=w.work,
                                         env=w.env(), stdin=subprocess.DEVNULL,
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            w.wait_for(lambda m: "Ping localhost successful" in m)
            _, _, err = w.stop()
            conf = os.path.join(w.bin, "lapsewarden.conf")
            said = ("lapsewarden: the settings in %s have %d problem%s%s; lapsewarden --check "
                    "--settings %s says what\n" % (conf, mistakes, "" if mistakes == 1 else "s",
                                                   outside if text.startswith("[mian]") else "",
                                                   conf)) if mistakes else ""
            self.assertEqual(program_test.without_sanitizer_notes(err).decode(), said, text)
            self.assertEqual(w.lines()[0][0], "Starting...")  # the log as always

    def test_each_target_is_shown_and_checked_as_host_is(self):
        cases = [
            # settings, the rows under moreHosts, the warnings, the errors
            (settings(host="127.0.0.1", moreHosts="gw.test  ::1", hostsNeeded=3),
             ["  gw.test -> 192.0.2.1 over IPv4", "  ::1 -> ::1 over IPv6"], [], []),
            (settings(host="127.0.0.1", moreHosts="nosuch.test"),
             ["  nosuch.test (not found)"],
             ['warning: host "nosuch.test" is not found (IPv4: no address; IPv6: no address)'
              + UNANSWERED], []),
            (settings(host="gw.test", moreHosts="::1 gw.test"),
             ["  ::1 -> ::1 over IPv6", "  gw.test -> 192.0.2.1 over IPv4"],
             ['warning: moreHosts gives "gw.test" again, after host "gw.test": it is probed '
              'twice a cycle and counts twice towards hostsNeeded'], []),
            (settings(host="127.0.0.1", moreHosts="::1 localhost"),
             ["  ::1 -> ::1 over IPv6", "  localhost -> 127.0.0.1 over IPv4"],
             ['warning: moreHosts\' "localhost" is found at 127.0.0.1, as host "127.0.0.1" is: '
              'one host, probed twice a cycle and counted twice towards hostsNeeded'], []),
            (settings(host="127.0.0.1", hostsNeeded=0), [],
             ['warning: hostsNeeded "0" is not a number from 1 to 2147483647: the default 1 '
              'stands'], []),
            (settings(host="127.0.0.1", moreHosts="::1", hostsNeeded=3),
             ["  ::1 -> ::1 over IPv6"], [],
             ["error: hostsNeeded is 3 in %s, but there are only 2 targets (host and "
              "moreHosts): the watchdog would not start"]),
        ]
        for text, rows, warnings, errors in cases:
            w = self.watchdog(text)
            status, out, _ = self.check(w)
            lines = out.splitlines()
            at = next(i for i, l in enumerate(lines) if l.startswith("moreHosts = "))
            self.assertEqual(lines[at + 1:at + 1 + len(rows)], rows, out)
            self.assertTrue(lines[at + 1 + len(rows)].startswith("hostsNeeded = "), out)
            self.assert_warnings(out, warnings, text,
                                 errors=[e % os.path.join(w.bin, "lapsewarden.conf") for e in errors])
            self.assertEqual(status, 1 if errors else 0, out)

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
            (settings(host="fe80::1%1"),
             "host = fe80::1%1 (from the file) -> fe80::1%lo over IPv6"),
            (settings(host="fe80::1%nosuch0"),
             "host = fe80::1%nosuch0 (from the file) -> fe80::1 over IPv6, on no interface"),
            (settings(probeTimeout=60001),
             "probeTimeout = 1000 (default: 60001 is not within 1 to 60000)"),
        ]
        for text, line in cases:
            w = self.watchdog(text)
            _, out, _ = self.check(w)
            self.assertIn(line, out.splitlines(), out)
        # The state file the start will use: the one --state-file names, over the key's.
        w = self.watchdog(settings(stateFile="key.state"))
        _, out, _ = self.check(w, arguments=["--state-file", "given.state"])
        self.assertIn("stateFile = given.state (from --state-file)", out.splitlines())
        self.assertNotIn("key.state", out)

    def test_a_link_local_host_is_said_as_the_socket_will_send_it(self):
        # One link with a link-local route, lwla (its peer has no IPv6); the group range decides
        # whether the probe gets a datagram socket or a raw one.
        link = ("ip link add lwla type veth peer name lwlb && "
                "echo 1 > /proc/sys/net/ipv6/conf/lwlb/disable_ipv6 && ip link set lwla up && "
                "ip link set lwlb up && ip -6 addr add fe80::1/64 dev lwla nodad && "
                "i=0; until grep -q '^fe80000.* 40 .* lwla$' /proc/net/ipv6_route; do "
                "i=$((i+1)); [ $i -lt 600 ] || exit 9; sleep 0.1; done; ")
        with open(os.path.join(self.hosts, "hosts"), "a") as f:
            f.write("fe80::2 ll.test\n")
        datagram, raw = "0 2147483647", "1 0"
        on_datagram = (": this user's probes leave on a datagram socket, which sends none to it "
                       "without a zone or an interface: ")
        on_raw = (": this user's probes leave on a raw socket, which sends them over the first "
                  "link-local route the kernel finds, not always the host's link: ")
        cases = [
            (datagram, settings(host="fe80::2"),
             ['warning: host "fe80::2" is a link-local address without a zone' + on_datagram +
              "write it with its zone (fe80::2%lwla) or set interface=lwla" + UNANSWERED]),
            (raw, settings(host="fe80::2"),
             ['warning: host "fe80::2" is a link-local address without a zone' + on_raw +
              "write it with its zone (fe80::2%lwla) or set interface=lwla"]),
            (datagram, settings(host="ll.test"),
             ['warning: host "ll.test" is found at fe80::2, a link-local address, and a name '
              "carries no zone" + on_datagram + "write its address with the zone in place of "
              "the name (fe80::2%lwla) or set interface=lwla" + UNANSWERED]),
            (datagram, settings(host="fe80::2", interface="lwla"), []),
            (raw, settings(host="fe80::2", interface="lwla"), []),
            (datagram, settings(host="fe80::2%lwla"), []),
            (raw, settings(host="ll.test", interface="lwla"), []),
        ]
        for groups, text, expected in cases:
            w = self.watchdog(text)
            status, out, err = self.check(w, groups=groups, setup=link)
            self.assertEqual(status, 0, (text, out, err))
            self.assert_warnings(out, expected, (groups, text))
        # Two links with a link-local route: neither is named for the other, both are listed.
        second = link + ("ip link add lwlc type veth peer name lwld && "
                         "echo 1 > /proc/sys/net/ipv6/conf/lwld/disable_ipv6 && "
                         "ip link set lwlc up && ip link set lwld up && "
                         "ip -6 addr add fe80::3/64 dev lwlc nodad && i=0; "
                         "until grep -q '^fe80000.* 40 .* lwlc$' /proc/net/ipv6_route; do "
                         "i=$((i+1)); [ $i -lt 600 ] || exit 9; sleep 0.1; done; ")
        w = self.watchdog(settings(host="fe80::2"))
        status, out, err = self.check(w, groups=datagram, setup=second)
        self.assertEqual(status, 0, (out, err))
        warnings = [l for l in out.splitlines() if l.startswith("warning")]
        self.assertEqual(len(warnings), 1, out)
        self.assertRegex(warnings[0], r"write it with its zone \(fe80::2%IFACE, IFACE its link: "
                         r"(lwla or lwlc|lwlc or lwla) here\) or set interface=IFACE: every "
                         r"probe will be unanswered\Z")

    def test_a_program_only_the_units_path_finds_is_said_to_fail_from_this_shell_only(self):
        # The package's layout, and a caller whose PATH holds none of the unit's directories.
        w = self.watchdog()
        etc = os.path.join(w.root, "etc", "lapsewarden")
        os.makedirs(etc)
        with open(os.path.join(etc, "gw.conf"), "w") as f:
            f.write(settings(host="127.0.0.1", runProgram="true"))
        with open(os.path.join(etc, "lapsewarden.conf"), "w") as f:
            f.write(settings())
        os.symlink(os.path.join(etc, "lapsewarden.conf"), os.path.join(w.bin, "lapsewarden.conf"))
        empty = os.path.join(w.root, "empty")
        os.mkdir(empty)
        unit_path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
        status, out, _ = self.check(w, user_prefix=("env", "PATH=" + empty),
                                    arguments=["--settings", os.path.join(etc, "gw.conf")])
        self.assertEqual(status, 0, out)
        self.assert_warnings(out, [
            'warning: runProgram: "true" is not found on PATH (this shell\'s: %s) or is not '
            "executable: a start from this shell will fail; lapsewarden@gw.service finds it on "
            "its own PATH (%s) and starts it" % (empty, unit_path)], "unit's PATH only")

    def test_the_settings_of_a_unit_are_checked_as_the_unit_will_meet_them(self):
        # The package's layout: the settings beside the program a link to lapsewarden.conf in
        # the configuration directory, which holds the instances' files too.
        unit_path = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
        cannot_read = ("warning: the settings file %s cannot be read by %s, whose user has none "
                       "but others' rights: %s")
        user_refused = ("warning: lapsewarden@%s.service runs as the dynamic user "
                        "lapsewarden-%s, a name systemd's strict user name rules refuse (%s): "
                        "the unit will not start (\"Failed to run 'start' task: Invalid "
                        "argument\"); name the instance with letters, digits, \"_\" and \"-\" "
                        "only, at most 19 characters (gw-lan for gw.lan)")
        cases = [
            # file, its mode, its text, --state-file, the warnings
            # Instance names whose user (lapsewarden-NAME) systemd's strict rules refuse, as
            # measured under systemd: a dot, an address, over 19 characters; and ones it takes.
            ("gw.lan.conf", 0o644, settings(), None, [user_refused % (
                "gw.lan", "gw.lan", "it holds characters other than letters, digits, \"_\" "
                "and \"-\"")]),
            ("192.0.2.1.conf", 0o644, settings(), None, [user_refused % (
                "192.0.2.1", "192.0.2.1", "it holds characters other than letters, digits, "
                "\"_\" and \"-\"")]),
            ("a19-characters-long.conf", 0o644, settings(), None, []),  # 31 in all: taken
            ("a20-characters-long-.conf", 0o644, settings(), None, [user_refused % (
                "a20-characters-long-", "a20-characters-long-",
                "it is 32 characters long, over 31")]),
            ("Gw_2.conf", 0o644, settings(), None, []),
            ("lapsewarden.conf", 0o644, settings(host="127.0.0.1", runProgram="true"), None, []),
            ("gw.conf", 0o644,
             settings(host="127.0.0.1", metricsFile="/run/lapsewarden-gw/lapsewarden.prom"),
             "/var/lib/lapsewarden-gw/lapsewarden.state", []),
            ("gw.conf", 0o644, settings(metricsFile="gw.prom"), None, []),
            ("gw.conf", 0o600, settings(), None,
             [cannot_read % ("{etc}/gw.conf", "lapsewarden@gw.service", "{etc}/gw.conf has mode "
                             "0600, which others may not read: the unit will not start (exit "
                             "status 78)")]),
            ("lapsewarden.conf", 0o640, settings(), None,
             [cannot_read % ("{bin}/lapsewarden.conf", "lapsewarden.service", "{etc}/"
                             "lapsewarden.conf has mode 0640, which others may not read: the "
                             "unit will watch with every key at its default (host = "
                             "localhost)")]),
            ("gw.conf", 0o644, settings(runProgram="lw-shell-only --now"), None,
             ['warning: runProgram, as lapsewarden@gw.service starts it: "lw-shell-only" is '
              "not found on PATH (lapsewarden@gw.service's: " + unit_path + ") or is not "
              "executable: every start will fail"]),
            # Found on neither PATH: said once, for this caller.
            ("gw.conf", 0o644, settings(runProgram="lw-found-nowhere"), None,
             ['warning: runProgram: "lw-found-nowhere" is not found on PATH (this shell\'s: '
              "{path}) or is not executable: every start will fail"]),
            ("gw.conf", 0o644, settings(metricsFile="/var/lib/prometheus/node-exporter/gw.prom"),
             None,
             ['warning: metricsFile "/var/lib/prometheus/node-exporter/gw.prom" lies outside '
              "the directories lapsewarden@gw.service may write (/var/log/lapsewarden-gw, "
              "/var/lib/lapsewarden-gw, /run/lapsewarden-gw): no metrics will be written"]),
            ("lapsewarden.conf", 0o644, settings(metricsFile="../lapsewarden-gw/m.prom"), None,
             ['warning: metricsFile "../lapsewarden-gw/m.prom" lies outside the directories '
              "lapsewarden.service may write (/var/log/lapsewarden, /var/lib/lapsewarden, "
              "/run/lapsewarden): no metrics will be written"]),
            ("gw.conf", 0o644, settings(metricsFile="/tmp/gw.prom"), None,
             ['warning: metricsFile "/tmp/gw.prom" lies in the private temporary directory of '
              "lapsewarden@gw.service, which no other program sees"]),
            ("gw.conf", 0o644, settings(stateFile="gw.state"), None,
             ['warning: stateFile "gw.state" is not used by lapsewarden@gw.service, whose '
              "--state-file /var/lib/lapsewarden-gw/lapsewarden.state stands over it"]),
            ("gw.conf", 0o644, settings(), "/srv/gw.state",
             ['warning: the state file "/srv/gw.state" lies outside the directories '
              "lapsewarden@gw.service may write (/var/log/lapsewarden-gw, "
              "/var/lib/lapsewarden-gw, /run/lapsewarden-gw): an outage will not survive a "
              "restart"]),
        ]
        for name, mode, text, state_file, expected in cases:
            w = self.watchdog()
            etc = os.path.join(w.root, "etc", "lapsewarden")
            os.makedirs(etc)
            with open(os.path.join(etc, "lapsewarden.conf"), "w") as f:
                f.write(settings())
            os.symlink(os.path.join(etc, "lapsewarden.conf"),
                       os.path.join(w.bin, "lapsewarden.conf"))
            path = os.path.join(etc, name)
            with open(path, "w") as f:
                f.write(text)
            os.chmod(path, mode)
            # A program on the caller's PATH that the unit's does not hold.
            tools = os.path.join(w.root, "tools")
            os.mkdir(tools)
            with open(os.path.join(tools, "lw-shell-only"), "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(os.path.join(tools, "lw-shell-only"), 0o755)
            env = dict(w.env(), PATH=tools + ":" + w.env()["PATH"])
            arguments = ([] if name == "lapsewarden.conf" else ["--settings", path]) + (
                ["--state-file", state_file] if state_file else [])
            status, out, err = self.check(w, arguments=arguments, env=env)
            self.assertEqual(status, 0, (text, out, err))
            strict = self.check(w, arguments=arguments + ["--strict"], env=env)[0]
            self.assertEqual(strict, 1 if expected else 0, (name, text))
            self.assert_warnings(out, [e.format(etc=etc, bin=w.bin, path=env["PATH"])
                                       for e in expected],
                                 (name, oct(mode), text, state_file))
            if name == "gw.conf" and mode == 0o600:
                # The same file beside a program that no package put there: judged as it is.
                os.remove(os.path.join(w.bin, "lapsewarden.conf"))
                shutil.copy(path, os.path.join(w.bin, "lapsewarden.conf"))
                _, out, _ = self.check(w, env=env)
                self.assert_warnings(out, [], "no unit reads it")
                # Nor is a unit's file judged for one by a caller without root's rights.
                os.remove(os.path.join(w.bin, "lapsewarden.conf"))
                os.symlink(os.path.join(etc, "lapsewarden.conf"),
                           os.path.join(w.bin, "lapsewarden.conf"))
                with open(path, "w") as f:
                    f.write(settings(metricsFile="/tmp/gw.prom"))  # said only for a unit
                os.chmod(path, 0o644)
                os.chmod(w.work, 0o777)
                _, out, _ = self.check(w, AS_NOBODY, arguments=["--settings", path], env=env)
                self.assertIn("settings file: %s (found and read)" % path, out.splitlines())
                self.assertNotIn(".service", out)

        # A directory on the way that others may not enter.
        os.chmod(etc, 0o750)
        _, out, _ = self.check(w, arguments=["--settings", path], env=env)
        self.assertIn(cannot_read % (path, "lapsewarden@gw.service", "its directory %s has mode "
                                     "0750, which others may not enter: the unit will not start "
                                     "(exit status 78)" % etc), out.splitlines())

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

    def test_every_documented_default_is_the_one_the_start_takes(self):
        # The defaults as the check shows them for a file that sets nothing, against the
        # reference's key list and the shipped settings' commented keys.
        status, out, _ = self.check(self.watchdog("[main]\n"))
        self.assertEqual(status, 0, out)
        taken = {}
        for line in out.splitlines():
            match = re.fullmatch(r"(\w+) = (.*?) ?\(default: key missing\)(?: -> .*)?", line)
            if match:
                taken[match.group(1)] = match.group(2)
        self.assertGreaterEqual(len(taken), 15, out)
        manual = dict(re.findall(r'^\.BR (\w+) " \(([^)]*)\)"$',
                                 documents.text(documents.SETTINGS_MANUAL), re.M))
        with open(os.path.join(SOURCE, "packaging", "lapsewarden.conf")) as f:
            shipped = f.read()
        for key, value in taken.items():
            shown = value or "empty"
            self.assertEqual(manual.get(key), shown, "lapsewarden.conf(5): " + key)
            # Each key is in the shipped file commented out, at its default where it is not
            # an example of a value.
            commented = re.findall(r"^;\s*%s=(.*)$" % key, shipped, re.M)
            self.assertTrue(commented, "shipped settings: " + key)
            for line in re.findall(r"^;%s=(.*)$" % key, shipped, re.M):
                self.assertEqual(line, value, "shipped settings: " + key)

    def shipped(self):
        with open(os.path.join(SOURCE, "packaging", "lapsewarden.conf")) as f:
            return f.read()

    def test_the_documents_settings_blocks_appended_to_the_shipped_file_are_read(self):
        # Every block of key lines in the README, the guide and the manual pages' examples is
        # meant for the shipped file's [main]: appended to it as it stands, each key is read,
        # and nothing stands outside the first [main].
        manuals = "".join(documents.text(p).replace("\\-", "-").replace("\\e", "\\")
                          for p in (documents.PROGRAM_MANUAL, documents.SETTINGS_MANUAL))
        text = documents.text(documents.README) + documents.guide() + manuals
        blocks = [b for b in re.findall(r"\n\n((?:    .*\n)+)", text.replace("\n.nf\n", "\n\n"))]
        key_line = re.compile(r"\A;?[A-Za-z]+=.*\Z")
        settings_blocks = []
        for block in blocks:
            lines = [l[4:] for l in block.splitlines()]
            keys = [l for l in lines if not l.startswith("#")]
            if keys and all(key_line.match(l) for l in keys) and any("=" in l for l in keys):
                settings_blocks.append("".join(l + "\n" for l in lines))
        self.assertGreaterEqual(len(settings_blocks), 5, settings_blocks)
        for block in settings_blocks:
            status, out, _ = self.check(self.watchdog(self.shipped() + block))
            self.assertEqual([l for l in out.splitlines() if l.startswith("error")], [], block)
            self.assertEqual(status, 0, (block, out))
            seen = set()
            for line in block.splitlines():
                if line.startswith(";") or line.startswith("#"):
                    continue
                key, value = line.split("=", 1)
                if key in seen:  # a block of alternatives: the first is the one read
                    continue
                seen.add(key)
                self.assertIn("%s = %s (from the file)" % (key, value), out, (block, out))
        # A whole block with its own [main] appended so is the mistake the check names.
        status, out, _ = self.check(self.watchdog(self.shipped() + "[main]\nhost=192.0.2.1\n"))
        self.assertEqual(status, 1, out)
        self.assertIn("the host watched is localhost", out)

    def test_the_readmes_first_settings_file_gives_no_problem(self):
        # The whole file as the README gives it, [main] and all, beside the program.
        readme = documents.text(documents.README)
        block = re.search(r"^    \[main\]\n(?:    .*\n)+", readme, re.M).group(0)
        text = "".join(line[4:] + "\n" for line in block.splitlines())
        status, out, _ = self.check(self.watchdog(text))
        self.assertEqual(status, 0, out)
        self.assert_warnings(out, [], "the README's first settings file")
        self.assertIn("host = 192.0.2.1 (from the file) -> 192.0.2.1 over IPv4", out.splitlines())

    def test_the_guides_failing_link_example_gives_no_problem(self):
        section = documents.section(documents.guide(), "### A failing link")
        block = re.search(r"^    host=.*\n(?:    .*\n)+", section, re.M).group(0)
        text = self.shipped() + "".join(line[4:] + "\n" for line in block.splitlines())
        self.assertIn("degradedProgram=", text)
        status, out, _ = self.check(self.watchdog(text))
        self.assertEqual(status, 0, out)
        self.assert_warnings(out, [], "the guide's failing link")
        self.assertIn("lossAlarmPercent = 30 (from the file)", out.splitlines())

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

    def test_a_journal_asked_for_where_there_is_none_is_said(self):
        # /run of the namespace's own, empty: no journal socket, whatever this machine has.
        w = self.watchdog(settings(host="127.0.0.1", journal=1))
        _, out, _ = self.check(w, setup="mount -t tmpfs tmpfs /run && ")
        self.assert_warnings(out, ["warning: journal is 1, but this system has no journal "
                                   "socket: no line will reach it"], "no journal")

    def test_a_file_under_a_directory_others_may_change_is_said(self):
        # Another user who may write the directory above could put a link to any directory
        # in its place: the watch writes nothing there, and the check says so for both files.
        root = tempfile.mkdtemp(prefix="lapsewarden-shared-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        shared = os.path.join(root, "shared")
        os.makedirs(os.path.join(shared, "lw"))
        os.chmod(shared, 0o777)
        w = self.watchdog(settings(metricsFile=os.path.join(shared, "lw", "m.prom"),
                                   stateFile=os.path.join(shared, "lw", "gw.state")))
        _, out, _ = self.check(w)
        said = "it lies under %s, which other users may write" % shared
        self.assert_warnings(out, [
            'warning: metricsFile "%s/lw/m.prom": %s: no metrics will be written' % (shared, said),
            'warning: stateFile "%s/lw/gw.state": %s: an outage will not survive a restart'
            % (shared, said)], "a shared directory")
        # With the sticky bit, as /tmp has it, no other user can take our entries: no warning.
        os.chmod(shared, 0o1777)
        _, out, _ = self.check(w)
        self.assert_warnings(out, [], "a sticky directory")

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
