"""The metrics file of a running watchdog, read by Prometheus' own text parser and by a real
node_exporter's textfile collector, served on loopback and scraped with curl.

Usage: metrics_test.py PATH_TO_LAPSEWARDEN
A path ending in ".exe" is the Windows program, run under Wine as in program_test.py; the
exporter is a Linux matter. Only loopback addresses are probed and served."""

import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import documents
import program_test
from monitoring_tools import tool
from program_test import linux_only, settings

from prometheus_client.parser import text_string_to_metric_families

METRICS = os.path.join("metrics", "lapsewarden.prom")  # beside the log, in the working directory


def samples(text, watch="lapsewarden"):
    """{(name, labels without host and watch): (host, value)} of a metrics text; every
    lapsewarden sample must carry the watch's name."""
    found = {}
    for family in text_string_to_metric_families(text):
        for sample in family.samples:
            labels = dict(sample.labels)
            if sample.name.startswith("lapsewarden_") and labels.get("watch") != watch:
                raise AssertionError("%s has watch %r, not %r" % (sample, labels.get("watch"),
                                                                  watch))
            others = tuple(sorted((k, v) for k, v in labels.items() if k not in ("host", "watch")))
            found[(sample.name, others)] = (labels.get("host"), sample.value)
    return found


class MetricsTest(unittest.TestCase):
    def watchdog(self, **values):
        w = program_test.Watchdog(settings(metricsFile=METRICS, beepLength=0, **values))
        self.addCleanup(w.cleanup)
        os.mkdir(os.path.join(w.work, "metrics"))
        return w

    def read_metrics(self, w):
        with open(os.path.join(w.work, METRICS)) as f:
            return f.read()

    def stopped_metrics(self, w, lines):
        """Runs until the log holds enough of a line, stops, and returns the log and the
        metrics; the file is written after a cycle's log lines, so it may lag one cycle."""
        w.start()
        w.wait_for(lambda m: m.count(lines[0]) >= lines[1] and
                   os.path.exists(os.path.join(w.work, METRICS)))
        status, out, err = w.stop()
        self.assertEqual(err, b"")
        messages, _ = w.lines()
        return messages, samples(self.read_metrics(w))

    def test_answered_cycles_are_counted_and_the_host_labelled(self):
        w = self.watchdog(host="127.0.0.1", normalPingInterval=50)
        messages, found = self.stopped_metrics(w, ("Ping 127.0.0.1 successful", 4))
        answered = found[("lapsewarden_probes_total", (("result", "answered"),))]
        self.assertEqual(answered[0], "127.0.0.1")
        logged = messages.count("Ping 127.0.0.1 successful")
        self.assertIn(answered[1], (logged, logged - 1))
        self.assertGreaterEqual(answered[1], 3)
        self.assertEqual(found[("lapsewarden_probes_total", (("result", "unanswered"),))][1], 0)
        self.assertEqual(found[("lapsewarden_probe_answered", ())][1], 1)
        self.assertLess(found[("lapsewarden_since_answer_seconds", ())][1], 1.0)
        self.assertEqual(found[("lapsewarden_alarm_cycles_total", ())][1], 0)
        start = found[("lapsewarden_start_time_seconds", ())][1]
        self.assertLess(abs(time.time() - start), 60)
        self.assertEqual(found[("lapsewarden_build_info", (("version", "0.1.0"),))][1], 1)
        # Nothing but the file itself is left in its directory, and at most the one temporary
        # file that SIGTERM may have cut short between its creation and its exchange (the next
        # start removes it).
        left = sorted(os.listdir(os.path.join(w.work, "metrics")))
        self.assertEqual(left[0], "lapsewarden.prom")
        self.assertLessEqual(len(left), 2, left)
        for name in left[1:]:
            self.assertRegex(name, r"\Alapsewarden\.prom\.tmp\.[0-9a-f]{16}\Z")

    def test_the_metrics_written_are_those_the_reference_lists(self):
        # Every metric the file can hold, each conditional one called for; against METRICS in
        # the settings file's page, both ways.
        w = self.watchdog(host="127.0.0.1", normalPingInterval=50, recoveryHoldDown=1000,
                          lossAlarmPercent=50, lossWindow=2)
        self.stopped_metrics(w, ("Ping 127.0.0.1 successful", 4))
        written = set(re.findall(r"^# TYPE (\S+) ", self.read_metrics(w), re.M))
        page = documents.text(documents.SETTINGS_MANUAL)
        section = page[page.index(".SH METRICS\n"):]
        section = section[:section.index("\n.SH ", 1)]
        listed = set(re.findall(r"^\.TP\n\\fB(lapsewarden_\w+)", section, re.M))
        self.assertGreaterEqual(len(written), 15, written)
        self.assertEqual(written, listed)

    def test_a_host_in_the_systems_encoding_is_labelled_in_its_own_letters(self):
        # The host's bytes are read in the locale's encoding (on Windows the program's code
        # page, UTF-8 by its manifest) and labelled in UTF-8; only a byte that encoding cannot
        # read shows as U+FFFD.
        cases = [({}, b"caf\xe9", "caf\ufffd")]
        if program_test.WINDOWS:
            cases += [({}, b"caf\xc3\xa9", "caf\u00e9")]
        if not program_test.WINDOWS:
            locales = tempfile.mkdtemp(prefix="lapsewarden-locales-")
            self.addCleanup(shutil.rmtree, locales, ignore_errors=True)
            made = subprocess.run(["localedef", "-c", "-i", "fr_FR", "-f", "ISO-8859-1",
                                   os.path.join(locales, "fr_FR.ISO-8859-1")],
                                  capture_output=True)
            self.assertIn(made.returncode, (0, 1), made.stderr)  # 1: warnings only
            # The character type only: the log's time stays in the C locale's form.
            latin1 = {"LOCPATH": locales, "LC_ALL": "", "LANG": "C",
                      "LC_CTYPE": "fr_FR.ISO-8859-1"}
            utf8 = {"LC_ALL": "", "LANG": "C", "LC_CTYPE": "C.UTF-8"}
            cases += [(latin1, b"caf\xe9", "caf\u00e9"),
                      (latin1, b"\xe9t\xe9 \xa4", "\u00e9t\u00e9 \u00a4"),
                      (utf8, b"caf\xc3\xa9", "caf\u00e9"),
                      (utf8, b"caf\xe9", "caf\ufffd")]
        for env, host, label in cases:
            w = self.watchdog(failurePingInterval=50, alertInterval=100000)
            w.extra_env = env
            with open(os.path.join(w.bin, "lapsewarden.conf"), "ab") as f:
                f.write(b"host=" + host + b"\n")
            w.start()
            w.wait_for(lambda m: os.path.exists(os.path.join(w.work, METRICS)))
            w.stop()
            with open(os.path.join(w.work, METRICS), "rb") as f:
                text = f.read().decode("utf-8")  # strictly: an invalid byte raises
            found = samples(text)
            self.assertEqual(found[("lapsewarden_probe_answered", ())], (label, 0), (env, host))

    def test_silent_cycles_count_the_alarms_and_the_program_starts(self):
        command = "cmd /c rem" if program_test.WINDOWS else "true"
        w = self.watchdog(host="0.0.0.0", failurePingInterval=100, alertInterval=250,
                          runProgram=command, recoveryProgram=command)
        messages, found = self.stopped_metrics(w, ("Launched " + command, 3))
        self.assertEqual(found[("lapsewarden_probe_answered", ())], ("0.0.0.0", 0))
        self.assertEqual(found[("lapsewarden_probes_total", (("result", "answered"),))][1], 0)
        unanswered = found[("lapsewarden_probes_total", (("result", "unanswered"),))][1]
        self.assertIn(unanswered, (messages.count("Could not ping 0.0.0.0 :-("),
                                   messages.count("Could not ping 0.0.0.0 :-(") - 1))
        alarms = found[("lapsewarden_alarm_cycles_total", ())][1]
        self.assertGreaterEqual(alarms, 2)
        starts = found[("lapsewarden_program_starts_total",
                        (("program", "runProgram"), ("result", "started")))][1]
        self.assertEqual(starts, alarms)
        self.assertEqual(found[("lapsewarden_program_starts_total",
                                (("program", "runProgram"), ("result", "failed")))][1], 0)
        self.assertEqual(found[("lapsewarden_program_starts_total",
                                (("program", "recoveryProgram"), ("result", "started")))][1], 0)
        # Silent since the start: at least the 250 ms before the first alarm.
        self.assertGreater(found[("lapsewarden_since_answer_seconds", ())][1], 0.25)

    def test_a_file_that_cannot_be_written_is_said_once_and_the_watch_goes_on(self):
        w = program_test.Watchdog(settings(host="127.0.0.1", normalPingInterval=50, beepLength=0,
                                           metricsFile=os.path.join("absent", "x.prom")))
        self.addCleanup(w.cleanup)
        w.start()
        w.wait_for(lambda m: m.count("Ping 127.0.0.1 successful") >= 5)
        status, out, err = w.stop()
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertIn("the metrics file absent", lines[0])
        self.assertIn("tries again after every cycle", lines[0])
        # Once the directory is there, the next cycle writes the file.
        os.mkdir(os.path.join(w.work, "absent"))
        w.start()
        w.wait_for(lambda m: os.path.exists(os.path.join(w.work, "absent", "x.prom")))
        w.stop()
        with open(os.path.join(w.work, "absent", "x.prom")) as f:
            self.assertIn("lapsewarden_probes_total", samples(f.read()).__repr__())

    @linux_only
    def test_node_exporter_serves_the_file_from_its_textfile_directory(self):
        exporter = tool("prometheus-node-exporter")
        if exporter is None:
            self.skipTest("prometheus-node-exporter is not installed")
        w = self.watchdog(host="127.0.0.1", normalPingInterval=50)
        w.start()
        w.wait_for(lambda m: os.path.exists(os.path.join(w.work, METRICS)))
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        served = subprocess.Popen(
            [exporter, "--web.listen-address=127.0.0.1:%d" % port, "--collector.disable-defaults",
             "--collector.textfile",
             "--collector.textfile.directory=" + os.path.join(w.work, "metrics")],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

        def stop_exporter():
            served.terminate()
            served.communicate(timeout=10)
        self.addCleanup(stop_exporter)
        text = ""
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline and "lapsewarden_probes_total" not in text:
            scrape = subprocess.run(["curl", "-sf", "http://127.0.0.1:%d/metrics" % port],
                                    capture_output=True, timeout=10)
            text = scrape.stdout.decode()
            time.sleep(0.1)
        w.stop()
        found = samples(text)
        self.assertEqual(found[("lapsewarden_probe_answered", ())], ("127.0.0.1", 1))
        self.assertGreaterEqual(
            found[("lapsewarden_probes_total", (("result", "answered"),))][1], 1)
        self.assertEqual(found[("node_textfile_scrape_error", ())][1], 0)


if __name__ == "__main__":
    program_test.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    try:
        unittest.main(verbosity=2)
    finally:
        if program_test.WINDOWS:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], check=False)
