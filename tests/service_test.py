"""The package and its service under a real systemd, in a container the test boots itself.

Usage: service_test.py BUILD_DIR
A minimal Debian tree is made once with debootstrap, from the apt source this machine already
uses, and kept in /var/tmp/lapsewarden-service-test between runs. Each run boots it with
systemd-nspawn on a throw-away overlay (the kept tree is never changed), with a private network:
nothing is sent off the container's own loopback. The container is ended, and nothing of it is
left running, whatever the outcome. Skipped (77) where containers cannot run."""

import glob
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

import documents

BUILD = None
CACHE = "/var/tmp/lapsewarden-service-test"
RELEASE = "bookworm"
PACKAGES = ["systemd", "systemd-sysv", "dbus", "msmtp", "python3", "logrotate", "iproute2"]
LOG = "/var/log/lapsewarden/lapsewarden.log"


def skip(why):
    print("skipped: " + why)
    sys.exit(77)


def apt_source():
    """The first Debian archive this machine's apt is configured with."""
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        with open(path) as f:
            for line in f:
                if line.startswith("URIs:"):
                    return line.split()[1]
    if os.path.exists("/etc/apt/sources.list"):
        with open("/etc/apt/sources.list") as f:
            for line in f:
                words = line.split()
                if len(words) >= 3 and words[0] == "deb":
                    return next(w for w in words[1:] if not w.startswith("["))
    return None


def cached_tree():
    """The kept tree, made first when missing: built beside it, then moved into place whole."""
    key = hashlib.sha256(" ".join([RELEASE] + PACKAGES).encode()).hexdigest()[:12]
    tree = os.path.join(CACHE, "%s-%s" % (RELEASE, key))
    if os.path.isdir(os.path.join(tree, "usr/lib/systemd")):
        return bootable_by_hand(tree)
    source = apt_source()
    if source is None:
        skip("no apt source to make a container tree from")
    os.makedirs(CACHE, exist_ok=True)
    fresh = tempfile.mkdtemp(prefix="fresh-", dir=CACHE)
    made = subprocess.run(["debootstrap", "--variant=minbase", "--include=" + ",".join(PACKAGES),
                           RELEASE, fresh, source], capture_output=True, text=True)
    if made.returncode != 0:
        shutil.rmtree(fresh, ignore_errors=True)
        skip("debootstrap failed: " + (made.stderr.strip().splitlines() or ["?"])[-1])
    os.rename(fresh, tree)
    return bootable_by_hand(tree)


def bootable_by_hand(tree):
    """What a tree needs to boot by hand too (systemd-nspawn -bD TREE): a top folder others may
    enter, as mkdtemp's is not, and a hosts file that names localhost, which debootstrap leaves
    out."""
    os.chmod(tree, 0o755)
    hosts = os.path.join(tree, "etc/hosts")
    text = ""
    if os.path.exists(hosts):
        with open(hosts) as f:
            text = f.read()
    if not any("localhost" in l.split()[1:] for l in text.splitlines()):
        with open(hosts, "a") as f:
            f.write("127.0.0.1 localhost\n::1 localhost ip6-localhost ip6-loopback\n")
    return tree


def cgroup_dirs():
    """The folders of this process's cgroup in the hierarchies a system manager keeps its units
    in: the unified one and the named "systemd" one of a hybrid layout."""
    mine = {}
    with open("/proc/self/cgroup") as f:
        for line in f:
            number, controllers, path = line.rstrip("\n").split(":", 2)
            if number == "0" and controllers == "":
                mine["cgroup2"] = path
            elif "name=systemd" in controllers.split(","):
                mine["systemd"] = path
    dirs = []
    with open("/proc/self/mountinfo") as f:
        for line in f:
            fields = line.split()
            root, point = fields[3], fields[4]
            kind, options = fields[fields.index("-") + 1], fields[-1].split(",")
            which = ("cgroup2" if kind == "cgroup2" else
                     "systemd" if kind == "cgroup" and "name=systemd" in options else None)
            if which in mine and mine[which].startswith(root):
                dirs.append(os.path.join(point, os.path.relpath(mine[which], root)))
    return dirs


class Container:
    """A booted container on an overlay of the kept tree; commands run in it through nsenter.
    It runs in a cgroup of its own, made below this process's, so that its system manager's
    units cannot meet those of another container on this machine (where the machine's own
    manager makes no scope for it), and under a machine name of its own."""

    running = []  # every container not yet ended, for an end by a signal

    def __init__(self, tree, deb_dir, role="test"):
        self.name = "lapsewarden-%s-%d" % (role, os.getpid())
        self.cgroups = [os.path.join(d, self.name) for d in cgroup_dirs()]
        for path in self.cgroups:
            os.makedirs(path, exist_ok=True)
        self.output = tempfile.NamedTemporaryFile(prefix=self.name + "-", suffix=".out")
        self.process = subprocess.Popen(
            ["systemd-nspawn", "--quiet", "--boot", "--private-network", "--volatile=overlay",
             "--register=no", "--keep-unit", "--machine=" + self.name, "-D", tree,
             "--bind-ro=%s:/mnt/deb" % deb_dir],
            stdin=subprocess.DEVNULL, stdout=self.output, stderr=subprocess.STDOUT,
            start_new_session=True, preexec_fn=self.enter_cgroups)
        self.leader = None
        Container.running.append(self)
        try:
            self.wait_for_boot(time.monotonic() + 240)
        except BaseException:
            self.end()
            raise

    def enter_cgroups(self):
        # Runs in the child before systemd-nspawn; a hierarchy that refuses it is left as is.
        for path in self.cgroups:
            try:
                with open(os.path.join(path, "cgroup.procs"), "w") as f:
                    f.write("0")
            except OSError:
                pass

    def printed(self):
        with open(self.output.name, errors="replace") as f:
            return f.read()

    def wait_for_boot(self, deadline):
        # The leader is the container's system manager: the child of systemd-nspawn that runs
        # systemd. Not the first child seen: while it sets the container up, nspawn has
        # children that are gone a moment later, and a leader taken from them answers nothing,
        # so that a container that booted looked as if it had not.
        while time.monotonic() < deadline and self.leader is None:
            if self.process.poll() is not None:
                raise RuntimeError("the container ended: %s" % self.printed())
            children = subprocess.run(["pgrep", "-P", str(self.process.pid)],
                                      capture_output=True, text=True).stdout.split()
            for child in children:
                try:
                    with open("/proc/%s/comm" % child) as f:
                        if f.read().strip() == "systemd":
                            self.leader = int(child)
                except OSError:
                    pass
            time.sleep(0.1)
        # Booted once the system manager says so (degraded is booted too).
        state = "?"
        while time.monotonic() < deadline:
            state = self.run("systemctl", "is-system-running", check=False).stdout.strip()
            if state in ("running", "degraded"):
                return
            time.sleep(0.3)
        # What held it: the jobs still queued and the units that failed, and what nspawn said.
        jobs = self.run("systemctl", "list-jobs", "--no-pager", check=False).stdout
        failed = self.run("systemctl", "--failed", "--no-pager", check=False).stdout
        raise RuntimeError("the container did not boot (system state %r, leader %s)\njobs:\n"
                           "%s\nfailed:\n%s\nsystemd-nspawn printed:\n%s"
                           % (state, self.leader, jobs, failed, self.printed()))

    def run(self, *command, check=True, timeout=60):
        result = subprocess.run(
            ["nsenter", "-t", str(self.leader), "-m", "-u", "-i", "-n", "-p", "--",
             "env", "-i", "PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C.UTF-8"] + list(command),
            capture_output=True, text=True, timeout=timeout)
        if check and result.returncode != 0:
            raise AssertionError("%s: %s %s" % (command, result.stdout, result.stderr))
        return result

    def read(self, path):
        return self.run("cat", path, check=False).stdout

    def end(self):
        if self in Container.running:
            Container.running.remove(self)
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)  # an orderly power-off of the container
            try:
                self.process.wait(timeout=60)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        self.output.close()
        # The cgroups it made, innermost first, once nothing is left in them.
        for top in self.cgroups:
            for folder, _, _ in sorted(os.walk(top), key=lambda w: -len(w[0])):
                try:
                    os.rmdir(folder)
                except OSError:
                    pass


def booted(tree, deb_dir, role="test"):
    """A booted container; a boot that did not come through is said with its reason and tried
    once more, and a second failure fails the test."""
    try:
        return Container(tree, deb_dir, role)
    except RuntimeError as first:
        print("the first boot failed, trying once more: %s" % first, flush=True)
        return Container(tree, deb_dir, role)


def wait_until(condition, seconds=30, what="condition"):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.2)
    raise AssertionError("timed out waiting for " + what)


def metrics_recipes():
    """The guide's metrics recipes under the units, verbatim: (settings line, link command) for
    the single unit and for an instance."""
    readme = documents.guide()
    section = readme[readme.index("Under the unit, node_exporter's directory"):]
    section = section[:section.index("\nA reload is enough")]
    lines = [l[4:] for l in section.splitlines() if l.startswith("    ") and
             not l.startswith("    #")]
    settings_lines = [l for l in lines if l.startswith("metricsFile=")]
    links = [l for l in lines if l.startswith("ln -s ")]
    return list(zip(settings_lines, links))


class ServiceTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.debs = tempfile.mkdtemp(prefix="lapsewarden-deb-")
        subprocess.run(["cpack", "-G", "DEB", "-B", cls.debs, "--config",
                        os.path.join(BUILD, "CPackConfig.cmake")], check=True,
                       capture_output=True)
        cls.deb = "/mnt/deb/" + [n for n in os.listdir(cls.debs) if n.endswith(".deb")][0]
        started = time.monotonic()
        tree = cached_tree()
        # A neighbour with the service running, as another user's container or a second run
        # may be: nothing done to the test's own service may reach it.
        cls.neighbour = booted(tree, cls.debs, "neighbour")
        try:
            cls.neighbour.run("sh", "-c", "printf '127.0.0.1 localhost\\n' > /etc/hosts")
            cls.neighbour.run("dpkg", "-i", cls.deb)  # in the neighbour container
            wait_until(lambda: "Ping localhost successful" in cls.neighbour.read(LOG),
                       what="the neighbour's watch")
            cls.neighbour_pid = cls.neighbour.run("systemctl", "show", "-p", "MainPID",
                                                  "--value", "lapsewarden").stdout.strip()
            cls.container = booted(tree, cls.debs)
        except BaseException:
            cls.neighbour.end()
            raise
        print("containers booted in %.1f s" % (time.monotonic() - started))

    @classmethod
    def tearDownClass(cls):
        cls.container.end()
        cls.neighbour.end()
        shutil.rmtree(cls.debs, ignore_errors=True)

    def settings(self, text):
        self.container.run("sh", "-c", "printf '%s' \"$0\" > /etc/lapsewarden/lapsewarden.conf",
                           text)
        # A new watch each time: neither the last one's log nor an outage it kept, removed once
        # the last one is stopped, so that it cannot write them again.
        self.container.run("systemctl", "stop", "lapsewarden")
        self.container.run("rm", "-f", LOG, "/var/lib/lapsewarden/lapsewarden.state")
        self.container.run("systemctl", "reset-failed", "lapsewarden")
        self.container.run("systemctl", "start", "lapsewarden")

    def restart(self):
        # The test restarts faster than the unit's start limit allows a failing service.
        self.container.run("systemctl", "reset-failed", "lapsewarden")
        self.container.run("systemctl", "restart", "lapsewarden")

    def main_pid(self):
        return self.container.run("systemctl", "show", "-p", "MainPID", "--value",
                                  "lapsewarden").stdout.strip()

    def test_the_service_from_install_to_purge(self):
        c = self.container
        # What an installed Debian system has and debootstrap leaves out.
        c.run("sh", "-c", "printf '127.0.0.1 localhost\\n' > /etc/hosts")
        self.container.run("dpkg", "-i", self.deb)
        self.assertEqual(c.run("systemctl", "is-enabled", "lapsewarden").stdout.strip(), "enabled")
        wait_until(lambda: c.run("systemctl", "is-active", "lapsewarden", check=False)
                   .stdout.strip() == "active", what="the service to start")
        wait_until(lambda: "Ping localhost successful" in c.read(LOG), what="an answered probe")
        self.assertIn(" Starting...\n", c.read(LOG))

        # Killed, it is back within RestartSec.
        before = self.main_pid()
        c.run("systemctl", "kill", "-s", "KILL", "lapsewarden")
        wait_until(lambda: self.main_pid() not in ("0", before), seconds=15,
                   what="the restart after SIGKILL")

        # The journal example, verbatim from the example settings.
        with open(os.path.join(os.path.dirname(__file__), "..", "packaging",
                               "lapsewarden.conf")) as f:
            examples = [l.split(";", 1)[1].strip() for l in f if l.strip().startswith(";")
                        and "runProgram=" in l]
        journal = next(e for e in examples if e.startswith("runProgram=logger"))
        mail = next(e for e in examples if "msmtp" in e)
        silent = "[main]\nhost=0.0.0.0\nfailurePingInterval=200\nalertInterval=300\nbeepLength=0\n"
        self.settings(silent + journal + "\n")
        wait_until(lambda: "no answer" in c.run("journalctl", "-t", "lapsewarden",
                                               "--no-pager").stdout, what="the journal line")
        # The alarm lines themselves in the journal, with their priority and fields.
        def warnings():
            out = c.run("journalctl", "-u", "lapsewarden", "-p", "warning", "-o", "json",
                        "--no-pager", check=False).stdout
            return [json.loads(l) for l in out.splitlines() if l.startswith("{")]
        alarm = wait_until(lambda: next((e for e in warnings()
                                         if e.get("MESSAGE", "").startswith("No ping for")), None),
                           what="the alarm line in the journal")
        self.assertEqual((alarm["PRIORITY"], alarm["LAPSEWARDEN_EVENT"], alarm["LAPSEWARDEN_HOST"],
                          alarm["SYSLOG_IDENTIFIER"]), ("4", "alarm", "0.0.0.0", "lapsewarden"))
        self.assertFalse(any(e.get("MESSAGE", "").startswith("Last good ping") for e in warnings()))
        self.assertRegex(c.read(LOG).splitlines()[0], r"\A\d\d/\d\d/\d\d \d\d:\d\d:\d\d Starting")

        # The mail example, verbatim, at an SMTP sink on the container's own loopback.
        sink = c.run("sh", "-c", "python3 -W ignore -c '"
                     "import smtpd, asyncore\n"
                     "class Sink(smtpd.SMTPServer):\n"
                     "    def process_message(self, peer, sender, to, data, **kw):\n"
                     "        open(\"/root/mail.txt\", \"ab\").write(data if isinstance(data, bytes)"
                     " else data.encode())\n"
                     "Sink((\"127.0.0.1\", 25), None)\n"
                     "asyncore.loop(timeout=1, count=120)' >/dev/null 2>&1 & echo started")
        self.assertIn("started", sink.stdout)
        self.settings(silent + mail + "\n")
        wait_until(lambda: "no answer" in c.read("/root/mail.txt"), what="the mail")
        # Addressed: a mail reader shows whom it was sent to.
        self.assertIn("To: admin@example.org", c.read("/root/mail.txt"))
        self.assertIn("0.0.0.0 is silent", c.read("/root/mail.txt"))

        # The guide's drop-in for a program that changes the network, written by its path as
        # the guide says to where `systemctl edit` has no terminal, then taken away again.
        readme = documents.guide()
        path = re.search(r"write the same lines to\s+`([^`]+)`", readme).group(1)
        block = re.search(r"\n\n(    \[Service\]\n    AmbientCapabilities=CAP_NET_RAW CAP_NET_ADMIN\n"
                          r"(?:    .*\n)+)", readme).group(1)
        text = "".join(line[4:] + "\n" for line in block.splitlines())
        c.run("mkdir", "-p", os.path.dirname(path))
        c.run("sh", "-c", 'printf "%s" "$1" > "$2"', "sh", text, path)
        ambient = lambda: sorted(c.run("systemctl", "show", "-p", "AmbientCapabilities",
                                       "--value", "lapsewarden").stdout.split())
        c.run("systemctl", "daemon-reload")
        self.assertEqual(ambient(), ["cap_net_admin", "cap_net_raw"])
        c.run("rm", path)
        c.run("systemctl", "daemon-reload")
        self.assertEqual(ambient(), ["cap_net_raw"])

        # A started program holds no capability and outlives a restart.
        record = ("runProgram=sh -c 'grep ^Cap /proc/self/status > caps.txt; "
                  "echo \"$PATH\" > path.txt; echo $$ > alive.pid; exec sleep 120'\n"
                  "runProgramRepeat=-1\n")
        self.settings(silent + record)
        caps = wait_until(lambda: c.read("/var/log/lapsewarden/caps.txt"), what="caps.txt")
        sets = dict(line.split(":") for line in caps.splitlines())
        for name in ("CapInh", "CapPrm", "CapEff", "CapAmb"):
            self.assertEqual(int(sets[name], 16), 0, caps)
        alive = wait_until(lambda: c.read("/var/log/lapsewarden/alive.pid").strip(),
                           what="alive.pid")
        self.restart()
        time.sleep(1)
        self.assertEqual(c.run("sh", "-c", "kill -0 " + alive, check=False).returncode, 0,
                         "the alarm program died with the restart")

        # IPv6 under the unit's address families, with the source chosen.
        self.settings("[main]\nhost=::1\nsourceAddress=::1\nnormalPingInterval=100\n"
                      "beepLength=0\n")
        wait_until(lambda: "Ping ::1 successful" in c.read(LOG), what="an answered IPv6 probe")

        # The guide's metrics recipe for the unit, verbatim: the file in the unit's runtime
        # directory, readable by another user through the link in node_exporter's directory.
        recipe = metrics_recipes()
        settings_line, link_command = recipe[0]
        c.run("mkdir", "-p", "/var/lib/prometheus/node-exporter")
        c.run("sh", "-e", "-c", link_command)
        link = link_command.split()[-1]
        self.settings("[main]\nnormalPingInterval=100\nbeepLength=0\n" + settings_line + "\n")
        metrics = wait_until(
            lambda: c.run("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "cat",
                          link, check=False).stdout, what="the metrics file")
        self.assertIn('lapsewarden_probe_answered{host="localhost",watch="lapsewarden"} 1\n',
                      metrics)
        self.assertEqual(c.run("stat", "-c", "%a", "/run/lapsewarden/lapsewarden.prom")
                         .stdout.strip(), "644")
        # Made anew by a restart, the file there again after the first probe.
        self.restart()
        wait_until(lambda: c.run("test", "-e", link, check=False).returncode == 0,
                   what="the metrics file after a restart")
        c.run("rm", link)

        # systemctl status shows the watchdog's own status line; a hung watchdog (stopped) is
        # restarted once its keep-alive timeout, raised to twice its longest cycle, has passed.
        self.settings("[main]\nnormalPingInterval=100\nfailurePingInterval=100\nbeepLength=0\n")
        wait_until(lambda: re.search(r'Status: "localhost answered 0 s ago \(round trip '
                                     r'\d+\.\d{3} ms\)"',
                                     c.run("systemctl", "status", "--no-pager", "lapsewarden",
                                           check=False).stdout),
                   what="the status line")
        timeout = c.run("systemctl", "show", "-p", "WatchdogUSec", "--value",
                        "lapsewarden").stdout.strip()
        self.assertEqual(timeout, "32.200000s")  # 2 * (100 + 1000 + 15000) ms
        stopped = self.main_pid()
        c.run("sh", "-c", "kill -STOP " + stopped)
        wait_until(lambda: self.main_pid() not in ("0", stopped), seconds=60,
                   what="the watchdog's restart of a stopped program")

        # An outage survives an upgrade (the same package again, whose postinst restarts the
        # service): the alarm program ran once before it and does not run again after it, and
        # the recovery program runs once when the host answers.
        self.settings("[main]\nhost=127.0.0.1\nnormalPingInterval=100\nfailurePingInterval=100\n"
                      "alertInterval=300\nbeepLength=0\nrunProgramRepeat=-1\n"
                      "runProgram=logger -t lw-outage down\n"
                      "recoveryProgram=logger -t lw-outage back\n")
        wait_until(lambda: "Ping 127.0.0.1 successful" in c.read(LOG), what="an answer")
        outage = lambda: c.run("journalctl", "-t", "lw-outage", "-o", "cat", "--no-pager",
                               check=False).stdout.split()
        c.run("ip", "link", "set", "lo", "down")
        wait_until(lambda: "down" in outage(), what="the alarm program before the upgrade")
        self.assertIn("alarmRaised=1", c.read("/var/lib/lapsewarden/lapsewarden.state"))
        before = self.main_pid()
        self.container.run("dpkg", "-i", self.deb)
        wait_until(lambda: self.main_pid() not in ("0", before), what="the restart by the upgrade")
        wait_until(lambda: c.read(LOG).count("No ping for") >= 6, what="alarm cycles after it")
        c.run("ip", "link", "set", "lo", "up")
        wait_until(lambda: "back" in outage(), what="the recovery program after the upgrade")
        time.sleep(0.5)
        self.assertEqual(outage(), ["down", "back"])

        # No terminal under the unit: the beeps are not waited for, and the alarm program
        # starts right after the alarm line, not ten seconds later for a thousand beeps (a
        # margin no busy journal reaches).
        self.settings("[main]\nhost=0.0.0.0\nfailurePingInterval=200\nalertInterval=300\n"
                      "beepLength=1000\nrunProgramRepeat=-1\n"
                      "runProgram=logger -t lw-beeps started\n")
        def entries():
            out = c.run("journalctl", "-u", "lapsewarden", "-o", "json", "--no-pager",
                        check=False).stdout
            return [json.loads(l) for l in out.splitlines() if l.startswith("{")]
        launched = wait_until(lambda: next((e for e in entries() if e.get("MESSAGE", "")
                                            .startswith("Launched logger -t lw-beeps")), None),
                              what="the alarm program's start")
        alarm = next(e for e in reversed(entries()) if e.get("MESSAGE", "").startswith(
            "No ping for") and int(e["__REALTIME_TIMESTAMP"]) <=
            int(launched["__REALTIME_TIMESTAMP"]))
        gap = int(launched["__REALTIME_TIMESTAMP"]) - int(alarm["__REALTIME_TIMESTAMP"])
        self.assertLess(gap, 5000000, (alarm, launched))  # microseconds; ten seconds before

        # An upgrade in the middle of a held recovery (4 s into it): the hold ends when it would
        # have, 12 s after the first answer of the steady run (kept in the state file), not 12 s
        # after the restart, and the recovery is told the silence, not the silence and the
        # seconds the host had been answering before the upgrade.
        self.settings("[main]\nhost=127.0.0.1\nnormalPingInterval=200\nfailurePingInterval=100\n"
                      "alertInterval=500\nbeepLength=0\nrunProgramRepeat=-1\n"
                      "recoveryHoldDown=12000\n"
                      "runProgram=logger -t lw-held down\n"
                      "recoveryProgram=sh -c 'logger -t lw-held back $LAPSEWARDEN_SILENT_MS'\n")
        wait_until(lambda: "Ping 127.0.0.1 successful" in c.read(LOG), what="an answer")
        held = lambda: c.run("journalctl", "-t", "lw-held", "-o", "short-unix", "--no-pager",
                             check=False).stdout.splitlines()
        c.run("ip", "link", "set", "lo", "down")
        wait_until(lambda: any(l.endswith(" down") for l in held()), what="the held outage's alarm")
        c.run("ip", "link", "set", "lo", "up")
        state_path = "/var/lib/lapsewarden/lapsewarden.state"
        steady = int(wait_until(lambda: re.search(r"\nsteadySince=(\d+)\n", c.read(state_path)),
                                what="the hold in the state file").group(1))
        wait_until(lambda: time.time() * 1000 >= steady + 4000, what="four seconds of the hold")
        before = self.main_pid()
        self.container.run("dpkg", "-i", self.deb)
        wait_until(lambda: self.main_pid() not in ("0", before), what="the restart by the upgrade")
        back = wait_until(lambda: next((l for l in held() if " back " in l), None), seconds=60,
                          what="the recovery after the upgrade")
        told = int(back.split()[-1])
        at = float(back.split()[0]) * 1000
        self.assertGreaterEqual(at, steady + 12000 - 100, back)  # journal and wall clock alike
        self.assertLess(at, steady + 12000 + 3000, (back, steady))
        # The silence: from the last answer before the outage to the first of the steady run;
        # the log's last alarm line said all but the last pause of it.
        log = c.read(LOG)
        last_alarm = max(int(n) for n in re.findall(r"No ping for (\d+)ms", log))
        self.assertGreaterEqual(told, last_alarm, (told, last_alarm))
        self.assertLess(told, last_alarm + 1000, (told, last_alarm))
        self.assertEqual([l.split()[-1] if " down" in l else "back" for l in held()],
                         ["down", "back"])

        # systemctl reload reads the settings again in the same process; settings a start would
        # refuse leave the watch with the ones it had.
        self.settings("[main]\nhost=localhost\nnormalPingInterval=100\nbeepLength=0\n")
        wait_until(lambda: "Ping localhost successful" in c.read(LOG), what="the first host")
        pid = self.main_pid()
        c.run("sh", "-c", "printf '[main]\\nhost=127.0.0.1\\nnormalPingInterval=100\\n"
              "beepLength=0\\n' > /etc/lapsewarden/lapsewarden.conf")
        # The guide's commands for a reload, verbatim: the check, then the reload.
        section = documents.section(documents.guide(), "### Reload")
        block = section[section.index("\n\n    ") + 2:]
        block = "".join(l[4:] + "\n" for l in block[:block.index("\n\n")].splitlines())
        self.assertIn("systemctl reload lapsewarden", block)
        checked = c.run("sh", "-e", "-c", block)
        self.assertIn("host = 127.0.0.1 (from the file)", checked.stdout)
        wait_until(lambda: "Ping 127.0.0.1 successful" in c.read(LOG), what="the reloaded host")
        self.assertEqual(self.main_pid(), pid)
        c.run("sh", "-c", "printf '[main]\\nhost=127.0.0.9\\nnormalPingInterval=-1\\n' > "
              "/etc/lapsewarden/lapsewarden.conf")
        # Refused where it was typed: the reload fails, the reason is in the journal, and the
        # watch goes on with the settings it had.
        refused = c.run("systemctl", "reload", "lapsewarden", check=False)
        self.assertNotEqual(refused.returncode, 0, refused.stdout + refused.stderr)
        wait_until(lambda: "error: normalPingInterval is -1 in /etc/lapsewarden/lapsewarden.conf,"
                   " but a pause cannot be negative" in
                   c.run("journalctl", "-u", "lapsewarden", "--no-pager").stdout,
                   what="the refused reload said in the journal")
        self.assertEqual(self.main_pid(), pid)
        self.assertEqual(c.run("systemctl", "is-active", "lapsewarden", check=False)
                         .stdout.strip(), "active")
        time.sleep(0.5)
        self.assertNotIn("127.0.0.9", c.read(LOG))
        # A section misspelt, or a block pasted with its own [main] below the shipped file's
        # [main] of comments: none of its keys would be read, and the watch would move to
        # localhost. Refused where it was typed, the watch goes on.
        shipped = c.read("/usr/share/doc/lapsewarden/lapsewarden.conf.example")
        self.assertIn("[main]", shipped)
        logged = len(c.read(LOG))
        for text in ("[mian]\nhost=127.0.0.9\n",
                     shipped + "\n[main]\nhost=127.0.0.9\nnormalPingInterval=100\n"):
            c.run("sh", "-c", "printf '%s' \"$0\" > /etc/lapsewarden/lapsewarden.conf", text)
            refused = c.run("systemctl", "reload", "lapsewarden", check=False)
            self.assertNotEqual(refused.returncode, 0, text)
            wait_until(lambda: "the host watched is localhost" in
                       c.run("journalctl", "-u", "lapsewarden", "--no-pager").stdout,
                       what="the refused reload said in the journal")
            self.assertEqual(self.main_pid(), pid)
        wait_until(lambda: "Ping 127.0.0.1 successful" in c.read(LOG)[logged:],
                   what="the watch going on after the refused reloads")
        self.assertNotIn("127.0.0.9", c.read(LOG))
        self.assertNotIn("Ping localhost", c.read(LOG)[logged:])

        # The guide's validate: line, verbatim: a gate for configuration management.
        validate = next(l.split("validate:", 1)[1].strip() for l in documents.guide().splitlines()
                        if l.strip().startswith("validate:"))
        self.assertTrue(validate.startswith("/usr/bin/lapsewarden --check --strict"), validate)
        for text, code in (("[main]\nhost=127.0.0.1\nbeepLength=0\n", 0),
                           ("[main]\nhost=127.0.0.1\nalertIntervall=5000\n", 1),
                           ("[mian]\nhost=127.0.0.1\n", 1)):
            c.run("sh", "-c", "printf '%s' \"$0\" > /root/candidate.conf", text)
            gate = c.run("sh", "-c", validate.replace("%s", "/root/candidate.conf"), check=False)
            self.assertEqual(gate.returncode, code, (text, gate.stdout, gate.stderr))

        # One instance a host, as the guide adds one: each with its settings, log, status line
        # and metrics; restarting one leaves the other running.
        # The silent one's alarm program tries to write the other's log and state, and says
        # what it could.
        meddle = ("runProgram=sh -c 'echo x >> /var/log/lapsewarden-up/lapsewarden.log && "
                  "touch wrote-log; echo x >> /var/lib/lapsewarden-up/lapsewarden.state && "
                  "touch wrote-state; touch tried'\nrunProgramRepeat=-1\n")
        for name, text in (
                ("up", "[main]\nhost=localhost\nnormalPingInterval=100\nbeepLength=0\n"
                       "metricsFile=/run/lapsewarden-up/lapsewarden.prom\n"),
                ("down", "[main]\nhost=0.0.0.0\nfailurePingInterval=100\nalertInterval=300\n"
                         "beepLength=0\nmetricsFile=/run/lapsewarden-down/lapsewarden.prom\n" +
                 meddle)):
            c.run("sh", "-c", "printf '%s' \"$1\" > /etc/lapsewarden/$0.conf", name, text)
        c.run("systemctl", "enable", "--now", "lapsewarden@up", "lapsewarden@down")
        wait_until(lambda: "Ping localhost successful" in
                   c.read("/var/log/lapsewarden-up/lapsewarden.log"), what="the answering instance")
        wait_until(lambda: "Could not ping 0.0.0.0 :-(" in
                   c.read("/var/log/lapsewarden-down/lapsewarden.log"), what="the silent instance")
        self.assertNotIn("0.0.0.0", c.read("/var/log/lapsewarden-up/lapsewarden.log"))
        wait_until(lambda: 'Status: "0.0.0.0 silent for' in
                   c.run("systemctl", "status", "--no-pager", "lapsewarden@down",
                         check=False).stdout, what="the silent instance's status line")
        wait_until(lambda: 'Status: "localhost answered' in
                   c.run("systemctl", "status", "--no-pager", "lapsewarden@up",
                         check=False).stdout, what="the answering instance's status line")
        wait_until(lambda: 'lapsewarden_probe_answered{host="localhost",watch="up"} 1' in
                   c.read("/run/lapsewarden-up/lapsewarden.prom"), what="up's metrics")
        wait_until(lambda: 'lapsewarden_probe_answered{host="0.0.0.0",watch="down"} 0' in
                   c.read("/run/lapsewarden-down/lapsewarden.prom"), what="down's metrics")
        # Each instance is a user of its own, and one's programs cannot touch the other's files.
        user = lambda n: c.run("systemctl", "show", "-p", "User", "--value",
                               "lapsewarden@" + n).stdout.strip()
        self.assertEqual((user("up"), user("down")), ("lapsewarden-up", "lapsewarden-down"))
        uid = lambda n: c.run("stat", "-c", "%u", "/proc/" + c.run(
            "systemctl", "show", "-p", "MainPID", "--value", "lapsewarden@" + n).stdout.strip()
        ).stdout.strip()
        self.assertNotEqual(uid("up"), uid("down"))
        wait_until(lambda: c.run("test", "-e", "/var/log/lapsewarden-down/tried",
                                 check=False).returncode == 0, what="the meddling program")
        for wrote in ("wrote-log", "wrote-state"):
            self.assertNotEqual(c.run("test", "-e", "/var/log/lapsewarden-down/" + wrote,
                                      check=False).returncode, 0, wrote)
        self.assertNotIn("\nx\n", "\n" + c.read("/var/log/lapsewarden-up/lapsewarden.log"))
        instance_pid = lambda n: c.run("systemctl", "show", "-p", "MainPID", "--value",
                                       "lapsewarden@" + n).stdout.strip()
        down_pid, up_pid = instance_pid("down"), instance_pid("up")
        c.run("systemctl", "restart", "lapsewarden@up")
        wait_until(lambda: instance_pid("up") not in ("0", up_pid), what="up's restart")
        self.assertEqual(instance_pid("down"), down_pid)
        c.run("systemctl", "disable", "--now", "lapsewarden@up", "lapsewarden@down")
        c.run("rm", "/etc/lapsewarden/up.conf", "/etc/lapsewarden/down.conf")  # the user's own

        # A host as an instance's name: systemd refuses its dynamic user (lapsewarden-gw.lan),
        # and the check, judging as the unit, said so before.
        c.run("sh", "-c", "printf '[main]\\nhost=127.0.0.1\\n' > /etc/lapsewarden/gw.lan.conf")
        checked = c.run("lapsewarden", "--check", "--settings", "/etc/lapsewarden/gw.lan.conf",
                        check=False).stdout
        self.assertIn("lapsewarden@gw.lan.service runs as the dynamic user lapsewarden-gw.lan, "
                      "a name systemd's strict user name rules refuse", checked)
        started = c.run("systemctl", "start", "lapsewarden@gw.lan", check=False, timeout=60)
        self.assertNotEqual(started.returncode, 0)
        self.assertNotEqual(c.run("systemctl", "is-active", "lapsewarden@gw.lan",
                                  check=False).stdout.strip(), "active")
        c.run("systemctl", "stop", "lapsewarden@gw.lan", check=False)
        c.run("rm", "/etc/lapsewarden/gw.lan.conf")

        # The guide's commands for adding a host, verbatim (192.0.2.1 is silent in here).
        readme = documents.guide()
        section = readme[readme.index("### Watching several hosts"):]
        block = section[section.index("\n\n    ") + 2:]
        block = "".join(l[4:] + "\n" for l in block[:block.index("\n\n")].splitlines())
        self.assertIn("systemctl enable --now lapsewarden@gateway", block)
        added = c.run("sh", "-e", "-c", block)
        self.assertIn("settings file: /etc/lapsewarden/gateway.conf (found and read)", added.stdout)
        wait_until(lambda: "Could not ping 192.0.2.1 :-(" in
                   c.read("/var/log/lapsewarden-gateway/lapsewarden.log"), what="the added host")
        wait_until(lambda: 'Status: "192.0.2.1 silent for' in
                   c.run("systemctl", "status", "--no-pager", "lapsewarden@gateway",
                         check=False).stdout, what="the added host's status line")
        # The guide's metrics recipe for an instance, verbatim, on the added host.
        settings_line, link_command = metrics_recipes()[1]
        c.run("sh", "-c", "echo \"$0\" >> /etc/lapsewarden/gateway.conf", settings_line)
        c.run("systemctl", "reload", "lapsewarden@gateway")
        c.run("sh", "-e", "-c", link_command)
        gateway_link = link_command.split()[-1]
        metrics = wait_until(
            lambda: c.run("setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "cat",
                          gateway_link, check=False).stdout, what="the instance's metrics")
        self.assertIn('lapsewarden_probe_answered{host="192.0.2.1",watch="gateway"} 0\n',
                      metrics)
        c.run("rm", gateway_link)
        c.run("systemctl", "disable", "--now", "lapsewarden@gateway")
        c.run("rm", "/etc/lapsewarden/gateway.conf")

        # The check, run by root on an instance's settings, says what the unit will meet: the
        # PATH its programs are found along (the one they got above), and a settings file its
        # user cannot read, which then refuses the start as the check foretold.
        c.run("sh", "-c", "mkdir -p /root/bin && printf '#!/bin/sh\\n' > /root/bin/lw-root-only "
              "&& chmod 755 /root/bin/lw-root-only && printf '[main]\\nbeepLength=0\\n"
              "runProgram=lw-root-only\\n' > /etc/lapsewarden/secret.conf && "
              "chmod 600 /etc/lapsewarden/secret.conf")
        checked = c.run("sh", "-c", "PATH=/root/bin:$PATH lapsewarden --check --settings "
                        "/etc/lapsewarden/secret.conf").stdout
        unit_path = c.read("/var/log/lapsewarden/path.txt").strip()
        self.assertIn('warning: runProgram, as lapsewarden@secret.service starts it: '
                      '"lw-root-only" is not found on PATH (lapsewarden@secret.service\'s: %s) '
                      "or is not executable: every start will fail" % unit_path,
                      checked.splitlines())
        self.assertIn("warning: the settings file /etc/lapsewarden/secret.conf cannot be read by "
                      "lapsewarden@secret.service, whose user has none but others' rights: "
                      "/etc/lapsewarden/secret.conf has mode 0600, which others may not read: "
                      "the unit will not start (exit status 78)", checked.splitlines())
        c.run("systemctl", "start", "lapsewarden@secret", check=False)
        wait_until(lambda: c.run("systemctl", "show", "-p", "ExecMainStatus", "--value",
                                 "lapsewarden@secret").stdout.strip() == "78",
                   what="the unreadable instance's refused start")
        c.run("systemctl", "stop", "lapsewarden@secret", check=False)
        c.run("systemctl", "reset-failed", "lapsewarden@secret", check=False)
        c.run("rm", "-r", "/etc/lapsewarden/secret.conf", "/root/bin")

        # An instance name too long for a user name of its own (31 characters at most).
        long_name = "a-name-of-twenty-chars"
        c.run("sh", "-c", "printf '[main]\\nbeepLength=0\\n' > /etc/lapsewarden/%s.conf"
              % long_name)
        # Its user name would be 34 characters: it does not start, and says so, rather than
        # run as a user another instance shares.
        started = c.run("systemctl", "start", "lapsewarden@" + long_name, check=False)
        self.assertNotEqual(started.returncode, 0)
        self.assertIn("Failed to run 'start' task: Invalid argument",
                      c.run("journalctl", "-u", "lapsewarden@" + long_name, "--no-pager",
                            check=False).stdout)
        self.assertFalse(c.read("/var/log/lapsewarden-%s/lapsewarden.log" % long_name))
        c.run("systemctl", "stop", "lapsewarden@" + long_name, check=False)
        c.run("systemctl", "reset-failed", "lapsewarden@" + long_name, check=False)
        c.run("rm", "/etc/lapsewarden/%s.conf" % long_name)

        # A start refused for its settings stays failed (EX_CONFIG, RestartPreventExitStatus),
        # with the reason and the file in /etc in the journal, instead of restarting.
        c.run("sh", "-c", "printf '[main]\\nnormalPingInterval=-5\\n' > "
              "/etc/lapsewarden/lapsewarden.conf")
        c.run("systemctl", "reset-failed", "lapsewarden")
        restarted = c.run("systemctl", "restart", "lapsewarden", check=False)
        self.assertNotEqual(restarted.returncode, 0)  # the start was refused
        wait_until(lambda: c.run("systemctl", "is-failed", "lapsewarden", check=False)
                   .stdout.strip() == "failed", what="the service failed")
        restarts = c.run("systemctl", "show", "-p", "NRestarts", "--value",
                         "lapsewarden").stdout.strip()
        time.sleep(6)  # past RestartSec
        self.assertEqual(c.run("systemctl", "is-failed", "lapsewarden", check=False)
                         .stdout.strip(), "failed")
        self.assertEqual(c.run("systemctl", "show", "-p", "NRestarts", "--value",
                               "lapsewarden").stdout.strip(), restarts)
        self.assertEqual(c.run("systemctl", "show", "-p", "ExecMainStatus", "--value",
                               "lapsewarden").stdout.strip(), "78")
        self.assertIn("normalPingInterval is -5 in /etc/lapsewarden/lapsewarden.conf, but a "
                      "pause cannot be negative", c.run("journalctl", "-u", "lapsewarden",
                                                       "--no-pager").stdout)
        # An upgrade with such settings succeeds, and says which unit did not start again, why.
        upgrade = self.container.run("dpkg", "-i", self.deb)
        self.assertIn("lapsewarden: lapsewarden.service did not start again: error: "
                      "normalPingInterval is -5 in /etc/lapsewarden/lapsewarden.conf, but a pause "
                      "cannot be negative: the watchdog would not start\n", upgrade.stderr)
        self.settings("[main]\nnormalPingInterval=100\nbeepLength=0\n")
        wait_until(lambda: "Ping localhost successful" in c.read(LOG), what="a good start again")

        security = c.run("systemd-analyze", "security", "--no-pager", "lapsewarden").stdout
        score = float(re.search(r"exposure level for lapsewarden\.service: ([0-9.]+)",
                                security).group(1))
        self.assertLessEqual(score, 2.0, security)

        # The neighbour's watch went on untouched by all the kills, restarts and stops: the
        # same process, still active.
        n = self.neighbour
        self.assertEqual(n.run("systemctl", "show", "-p", "MainPID", "--value", "lapsewarden")
                         .stdout.strip(), self.neighbour_pid)
        self.assertEqual(n.run("systemctl", "is-active", "lapsewarden", check=False)
                         .stdout.strip(), "active")
        self.assertNotIn("Could not ping", n.read(LOG))

        # An instance left enabled: removal stops and disables it, so that it cannot come back
        # at the next boot from a template that is gone; its settings are the administrator's.
        c.run("sh", "-c", "printf '[main]\\nnormalPingInterval=100\\nbeepLength=0\\n' > "
              "/etc/lapsewarden/kept.conf")
        c.run("systemctl", "enable", "--now", "lapsewarden@kept")
        wants = "/etc/systemd/system/multi-user.target.wants/lapsewarden@kept.service"
        self.assertEqual(c.run("test", "-L", wants, check=False).returncode, 0)
        self.container.run("dpkg", "-r", "lapsewarden")
        self.assertNotEqual(c.run("systemctl", "is-active", "lapsewarden", check=False)
                            .stdout.strip(), "active")
        self.assertNotEqual(c.run("systemctl", "is-active", "lapsewarden@kept", check=False)
                            .stdout.strip(), "active")
        self.assertNotEqual(c.run("test", "-L", wants, check=False).returncode, 0)
        self.assertIn("lapsewarden.conf", c.run("ls", "/etc/lapsewarden").stdout)
        self.container.run("dpkg", "-P", "lapsewarden")
        self.assertEqual(c.run("ls", "/etc/lapsewarden").stdout.split(), ["kept.conf"])
        self.assertEqual(c.run("sh", "-c", "ls /etc/systemd/system/*.wants/ | grep lapsewarden",
                               check=False).stdout, "")
        c.run("rm", "-r", "/etc/lapsewarden")  # the administrator's own
        for gone in ("/etc/lapsewarden", "/var/log/lapsewarden", "/var/log/lapsewarden-up",
                     "/var/log/lapsewarden-gateway",
                     "/var/log/private/lapsewarden-down", "/usr/lib/lapsewarden",
                     "/usr/bin/lapsewarden", "/lib/systemd/system/lapsewarden.service"):
            self.assertNotEqual(c.run("test", "-e", gone, check=False).returncode, 0, gone)
        for kept in ("/usr/bin", "/usr/lib", "/usr/share/man/man8", "/etc/logrotate.d"):
            self.assertEqual(c.run("test", "-d", kept, check=False).returncode, 0, kept)


if __name__ == "__main__":
    if os.geteuid() != 0:
        skip("containers need root")
    for tool in ("systemd-nspawn", "debootstrap", "nsenter", "cpack"):
        if shutil.which(tool) is None:
            skip("no " + tool)
    BUILD = os.path.abspath(sys.argv.pop(1))

    def end_containers(signum, _frame):
        # Ended from outside (a time limit, say): no container is left running.
        for container in list(Container.running):
            container.end()
        sys.exit(128 + signum)
    signal.signal(signal.SIGTERM, end_containers)
    signal.signal(signal.SIGINT, end_containers)
    unittest.main(verbosity=2)
