"""The shipped alerting rules checked by promtool, unit-tested by promtool, and once end to end
with every part real: the watchdog writes its metrics, node_exporter's textfile collector
serves them, Prometheus scrapes them every second and evaluates the shipped rules, and
Alertmanager routes the alert to a webhook receiver of the test's own. The host goes silent: the
receiver is told the host-down alert fires; it answers again: the receiver is told it resolved.

Usage: alerting_test.py PATH_TO_LAPSEWARDEN
Everything listens on 127.0.0.1 inside a network namespace made here and removed again; the
watched host is 127.0.0.1 there, silenced by the namespace's own icmp_echo_ignore_all."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import documents
import program_test
from monitoring_tools import command, tool
from program_test import Watchdog, settings

HERE = os.path.dirname(os.path.abspath(__file__))
RULES = os.path.join(HERE, "..", "packaging", "lapsewarden-rules.yml")
TOOLS = {"promtool": tool("promtool"), "prometheus": tool("prometheus"),
         "alertmanager": tool("prometheus-alertmanager"),
         "node_exporter": tool("prometheus-node-exporter")}

RECEIVER = r'''
import http.server, sys

class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers["Content-Length"]))
        with open(sys.argv[1], "ab") as f:
            f.write(body + b"\n")
        self.send_response(200)
        self.end_headers()
    def log_message(self, *args):
        pass
http.server.HTTPServer(("127.0.0.1", 8099), Hook).serve_forever()
'''


def readme_queries():
    """The PromQL expressions of the guide's fleet section, verbatim."""
    section = documents.section(documents.guide(), "### In a Prometheus fleet")
    loss = section[section.index("The loss rate"):]
    block = loss[loss.index("\n\n") + 2:]
    block = block[:block.index("\n\n")]
    quantile = re.search(r"`(histogram_quantile\([^`]*\))`", section).group(1)
    share = section[section.index("The share of time"):]
    share = share[share.index("\n\n") + 2:]
    share = share[:share.index("\n\n")].strip()
    return [" ".join(l.strip() for l in block.splitlines()), quantile, share]


def humanized(seconds):
    """Prometheus' humanizeDuration of a duration under a minute."""
    if seconds >= 1:
        return "%.4gs" % seconds
    for prefix in ("m", "u", "n"):
        seconds *= 1000
        if seconds >= 1:
            return "%.4g%ss" % (seconds, prefix)
    return "0s"


def have_tools():
    return all(path is not None for path in TOOLS.values())


@unittest.skipUnless(have_tools(), "needs Debian's prometheus, alertmanager and node_exporter")
class RulesTest(unittest.TestCase):
    def test_the_rules_pass_promtools_check(self):
        result = subprocess.run([TOOLS["promtool"], "check", "rules", RULES],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertIn("SUCCESS: 6 rules found", result.stdout)

    def test_each_rule_fires_as_its_unit_tests_say(self):
        # The second: the host-down alert at a 15 s and a 60 s scrape, with the defaults and
        # the failover recipe's settings.
        result = subprocess.run([TOOLS["promtool"], "test", "rules",
                                 os.path.join(HERE, "lapsewarden-rules-test.yml"),
                                 os.path.join(HERE, "lapsewarden-rules-scrape-test.yml")],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)


@unittest.skipUnless(have_tools() and os.geteuid() == 0 and shutil.which("ip"),
                     "needs root for a namespace and the monitoring packages")
class EndToEndTest(unittest.TestCase):
    def setUp(self):
        self.ns = "lapsewarden-alerting-%d" % os.getpid()
        subprocess.run(["ip", "netns", "add", self.ns], check=True)
        self.addCleanup(subprocess.run, ["ip", "netns", "del", self.ns], capture_output=True)
        self.in_ns = ["ip", "netns", "exec", self.ns]
        subprocess.run(self.in_ns + ["ip", "link", "set", "lo", "up"], check=True)
        self.dir = tempfile.mkdtemp(prefix="lapsewarden-alerting-")
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)
        self.processes = []

    def tearDown(self):
        for process in self.processes:
            process.terminate()
        for process in self.processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    def spawn(self, program, *arguments):
        log = open(os.path.join(self.dir, os.path.basename(program) + ".log"), "wb")
        self.addCleanup(log.close)
        process = subprocess.Popen(self.in_ns + command(program, *arguments),
                                   stdin=subprocess.DEVNULL, stdout=log,
                                   stderr=subprocess.STDOUT)
        self.processes.append(process)
        return process

    def write(self, name, text):
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def notifications(self):
        try:
            with open(os.path.join(self.dir, "hook.jsonl")) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for_alert(self, status, seconds=90, watches=("lapsewarden",)):
        """The host-down alerts of that status, once one of each watch has come."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            alerts = {}
            for message in self.notifications():
                for alert in message.get("alerts", []):
                    if (alert["labels"].get("alertname") == "LapsewardenHostDown" and
                            alert["status"] == status):
                        alerts[alert["labels"].get("watch")] = alert
            if sorted(alerts) == sorted(watches):
                return alerts
            time.sleep(0.5)
        logs = {n: open(os.path.join(self.dir, n), errors="replace").read()[-2000:]
                for n in os.listdir(self.dir) if n.endswith(".log")}
        self.fail("no %s host-down alert; received %r; logs %r"
                  % (status, self.notifications(), logs))

    def test_the_programs_own_samples_page_only_for_a_real_silence(self):
        # Sampled at a scrape cadence of two pauses, with the alert interval at two pauses as
        # in the failover recipe, while the host answers every probe, then while it is silent;
        # the samples fed to promtool as the series a scrape would store, the times in them
        # moved onto promtool's clock so that the age a rule computes is the age at the sample.
        pause = 1.0
        step = 2 * pause
        metrics = os.path.join(self.dir, "lapsewarden.prom")
        w = Watchdog(settings(host="127.0.0.1", normalPingInterval=int(pause * 1000),
                              failurePingInterval=200, alertInterval=int(2 * pause * 1000),
                              beepLength=0, metricsFile=metrics))
        self.addCleanup(w.cleanup)
        w.start(self.in_ns)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m and os.path.exists(metrics))
        names = ("lapsewarden_alarm_raised", "lapsewarden_since_answer_seconds",
                 "lapsewarden_last_answer_timestamp_seconds",
                 "lapsewarden_alert_interval_seconds")
        samples = []

        def sample():
            with open(metrics) as f:  # one sample of each of these, "name{labels} value"
                found = {l.split("{", 1)[0]: float(l.rsplit(" ", 1)[1]) for l in f
                         if not l.startswith("#")}
            on_promtools_clock = time.time() - len(samples) * step
            values = [found[n] for n in names]
            values[2] -= on_promtools_clock
            samples.append(values)
            time.sleep(step)
        for _ in range(8):
            sample()
        answered = len(samples)
        self.assertEqual(w.lines()[0].count("Could not ping 127.0.0.1 :-("), 0)
        subprocess.run(self.in_ns + ["sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"],
                       check=True)
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline and samples[-1][0] != 1:
            sample()
        w.stop()
        self.assertEqual(samples[-1][0], 1, samples)
        labels = '{host="127.0.0.1",instance="m:9100",job="node"}'
        series = "".join("      - series: '%s%s'\n        values: '%s'\n"
                         % (name, labels, " ".join(repr(s[i]) for s in samples))
                         for i, name in enumerate(names))
        ms = int(step * 1000)
        quiet = "".join("      - eval_time: %dms\n        alertname: LapsewardenHostDown\n"
                        "        exp_alerts: []\n" % (i * ms) for i in range(answered))
        firing = ("      - eval_time: %dms\n        alertname: LapsewardenHostDown\n"
                  "        exp_alerts:\n"
                  "          - exp_labels: {severity: critical, host: 127.0.0.1, "
                  "instance: \"m:9100\", job: node}\n"
                  "            exp_annotations:\n"
                  "              summary: \"127.0.0.1 does not answer ping\"\n"
                  "              description: \"127.0.0.1 has not answered for %s (watched "
                  "from m:9100).\"\n" % ((len(samples) - 1) * ms, humanized(samples[-1][1])))
        tests = self.write("sampled-test.yml", "rule_files:\n  - %s\nevaluation_interval: %dms\n"
                           "tests:\n  - interval: %dms\n    input_series:\n%s"
                           "    alert_rule_test:\n%s%s"
                           % (os.path.abspath(RULES), ms, ms, series, quiet, firing))
        result = subprocess.run([TOOLS["promtool"], "test", "rules", tests],
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_silent_host_fires_the_alert_and_its_answer_resolves_it(self):
        textfiles = os.path.join(self.dir, "textfile")
        os.mkdir(textfiles)
        os.chmod(self.dir, 0o755)
        os.chmod(textfiles, 0o755)
        w = Watchdog(settings(host="127.0.0.1", normalPingInterval=200, failurePingInterval=200,
                              alertInterval=2000, beepLength=0,
                              metricsFile=os.path.join(textfiles, "lapsewarden.prom")))
        self.addCleanup(w.cleanup)
        w.start(self.in_ns)
        w.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)
        # A second watch of the same host on the same machine, as an instance beside the single
        # unit: its settings file's name tells its samples apart, and both are served, though
        # its settings give it metrics the other has not (node_exporter drops a file whose HELP
        # for a metric differs from another file's).
        second = Watchdog()
        self.addCleanup(second.cleanup)
        gateway = os.path.join(second.bin, "gateway.conf")
        with open(gateway, "w") as f:
            f.write(settings(host="127.0.0.1", normalPingInterval=200, failurePingInterval=200,
                             alertInterval=2000, beepLength=0, lossAlarmPercent=30,
                             recoveryHoldDown=200, degradedProgram="true",
                             metricsFile=os.path.join(textfiles, "lapsewarden-gateway.prom")))
        second.start(self.in_ns, ["--settings", gateway])
        second.wait_for(lambda m: "Ping 127.0.0.1 successful" in m)

        self.spawn(sys.executable, self.write("receiver.py", RECEIVER),
                   os.path.join(self.dir, "hook.jsonl"))
        self.spawn(TOOLS["node_exporter"], "--web.listen-address=127.0.0.1:9100",
                   "--collector.textfile.directory=" + textfiles)
        alertmanager = self.write("alertmanager.yml", """
route:
  receiver: hook
  group_by: [alertname, host]
  group_wait: 1s
  group_interval: 1s
  repeat_interval: 1h
receivers:
  - name: hook
    webhook_configs:
      - url: http://127.0.0.1:8099/
        send_resolved: true
""")
        self.spawn(TOOLS["alertmanager"], "--config.file=" + alertmanager,
                   "--storage.path=" + os.path.join(self.dir, "am"),
                   "--web.listen-address=127.0.0.1:9093", "--cluster.listen-address=")
        prometheus = self.write("prometheus.yml", """
global:
  scrape_interval: 1s
  evaluation_interval: 1s
rule_files:
  - %s
alerting:
  alertmanagers:
    - static_configs:
        - targets: ["127.0.0.1:9093"]
scrape_configs:
  - job_name: node
    static_configs:
      - targets: ["127.0.0.1:9100"]
""" % os.path.abspath(RULES))
        self.spawn(TOOLS["prometheus"], "--config.file=" + prometheus,
                   "--storage.tsdb.path=" + os.path.join(self.dir, "tsdb"),
                   "--web.listen-address=127.0.0.1:9090", "--rules.alert.resend-delay=1s")

        # The host goes silent: the kernel of the namespace stops answering echo requests.
        silenced = time.monotonic()
        subprocess.run(self.in_ns + ["sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=1"],
                       check=True)
        watches = ("gateway", "lapsewarden")
        for firing in self.wait_for_alert("firing", watches=watches).values():
            self.assertEqual(firing["labels"]["host"], "127.0.0.1")
            self.assertEqual(firing["labels"]["severity"], "critical")
        self.assertIn("No ping for", " ".join(w.lines()[0]))

        # It answers again: resolved.
        subprocess.run(self.in_ns + ["sysctl", "-qw", "net.ipv4.icmp_echo_ignore_all=0"],
                       check=True)
        outage = time.monotonic() - silenced
        for resolved in self.wait_for_alert("resolved", watches=watches).values():
            self.assertEqual(resolved["labels"]["host"], "127.0.0.1")
        w.stop()
        second.stop()

        # The guide's queries, verbatim, answer for the watched host.
        for query in readme_queries():
            answer = subprocess.run(self.in_ns + ["curl", "-s", "--data-urlencode",
                                                  "query=" + query,
                                                  "http://127.0.0.1:9090/api/v1/query"],
                                    capture_output=True, text=True, timeout=30)
            reply = json.loads(answer.stdout)
            self.assertEqual(reply["status"], "success", (query, reply))
            self.assertEqual(sorted((r["metric"].get("host"), r["metric"].get("watch"))
                                    for r in reply["data"]["result"]),
                             [("127.0.0.1", "gateway"), ("127.0.0.1", "lapsewarden")],
                             (query, reply))
        # Both files served whole: no sample collected twice under one name and labels.
        answer = subprocess.run(self.in_ns + ["curl", "-s", "--data-urlencode",
                                              "query=node_textfile_scrape_error",
                                              "http://127.0.0.1:9090/api/v1/query"],
                                capture_output=True, text=True, timeout=30)
        self.assertEqual([r["value"][1] for r in json.loads(answer.stdout)["data"]["result"]],
                         ["0"], answer.stdout)
        for query, watches_ in (("lapsewarden_link_degraded", ["gateway"]),
                                ("lapsewarden_recovery_held", ["gateway"]),
                                ('lapsewarden_program_starts_total{program="runProgram",'
                                 'result="failed"}', ["gateway", "lapsewarden"])):
            answer = subprocess.run(self.in_ns + ["curl", "-s", "--data-urlencode",
                                                  "query=" + query,
                                                  "http://127.0.0.1:9090/api/v1/query"],
                                    capture_output=True, text=True, timeout=30)
            self.assertEqual(sorted(r["metric"]["watch"]
                                    for r in json.loads(answer.stdout)["data"]["result"]),
                             watches_, (query, answer.stdout))

        # The time in the outage as Prometheus has it: from the last answer before it (a pause
        # of 200 ms at most) to the first after it (a pause of 200 ms and a probe).
        answer = subprocess.run(self.in_ns + ["curl", "-s", "--data-urlencode",
                                              "query=max_over_time("
                                              "lapsewarden_silent_seconds_total[10m])",
                                              "http://127.0.0.1:9090/api/v1/query"],
                                capture_output=True, text=True, timeout=30)
        for result in json.loads(answer.stdout)["data"]["result"]:
            silent = float(result["value"][1])
            self.assertGreaterEqual(silent, outage - 1.5, (silent, outage))
            self.assertLessEqual(silent, outage + 5, (silent, outage))  # a busy machine: later


if __name__ == "__main__":
    program_test.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
