"""The guide's failover recipe, run verbatim in network namespaces of the test's own: a host
with a primary and a backup gateway, and a remote host behind both. The primary path fails:
the alarm program moves the default route to the backup; it works again: once it has been
steady for the hold, the recovery program moves it back; a primary that flaps moves it once
each way.

Usage: failover_test.py PATH_TO_LAPSEWARDEN
Every address lies in the documentation ranges, inside the namespaces made here, which are
removed again."""

import os
import re
import shutil
import subprocess
import sys
import time
import unittest

import documents
import program_test
from program_test import Watchdog

# The remote hosts behind both gateways: the recipe's one, and the three of its other form.
REMOTES = ("203.0.113.10", "203.0.113.20", "203.0.113.30")


def recipe(targets=1):
    """The failover section's two code blocks of the form with one remote host, or of the one
    with three: the host routes' commands and the settings."""
    section = documents.section(documents.guide(), "### Failover")
    blocks = re.findall(r"\n\n((?:    .*\n)+)", section)
    blocks = ["".join(l[4:] + "\n" for l in b.splitlines()) for b in blocks]
    several = targets > 1
    route = next(b for b in blocks if b.startswith("ip route add")
                 and ("203.0.113.20" in b) == several).strip()
    # Lines for the shipped file's [main], appended to it as the reference says they may be.
    with open(os.path.join(documents.SOURCE, "packaging", "lapsewarden.conf")) as f:
        shipped = f.read()
    settings = shipped + next(b for b in blocks if b.startswith("host=")
                              and ("moreHosts=" in b) == several)
    return route, settings


def run(*command):
    subprocess.run(command, check=True, capture_output=True)


@unittest.skipUnless(os.geteuid() == 0 and shutil.which("ip"), "needs root for namespaces")
class FailoverTest(unittest.TestCase):
    def setUp(self):
        tag = str(os.getpid())
        self.ns = {n: "lwfo-%s-%s" % (n, tag) for n in ("h", "p", "b", "r")}
        for name in self.ns.values():
            run("ip", "netns", "add", name)
            self.addCleanup(subprocess.run, ["ip", "netns", "del", name], check=False)
        h, p, b, r = (self.ns[n] for n in ("h", "p", "b", "r"))
        # (namespace, interface, address) pairs joined by a veth pair each.
        links = [((h, "eth0", "192.0.2.10/28"), (p, "p0", "192.0.2.1/28")),
                 ((h, "eth1", "198.51.100.10/28"), (b, "b0", "198.51.100.1/28")),
                 ((p, "p1", "192.0.2.17/28"), (r, "r0", "192.0.2.18/28")),
                 ((b, "b1", "198.51.100.17/28"), (r, "r1", "198.51.100.18/28"))]
        for (ns_a, if_a, addr_a), (ns_b, if_b, addr_b) in links:
            run("ip", "link", "add", "lwfo-a", "netns", ns_a, "type", "veth", "peer", "lwfo-b",
                "netns", ns_b)
            run("ip", "-n", ns_a, "link", "set", "lwfo-a", "name", if_a)
            run("ip", "-n", ns_b, "link", "set", "lwfo-b", "name", if_b)
            for ns, interface, address in ((ns_a, if_a, addr_a), (ns_b, if_b, addr_b)):
                run("ip", "-n", ns, "addr", "add", address, "dev", interface)
                run("ip", "-n", ns, "link", "set", interface, "up")
        for ns in self.ns.values():
            run("ip", "-n", ns, "link", "set", "lo", "up")
        for gateway in (p, b):
            run("ip", "netns", "exec", gateway, "sysctl", "-q", "-w", "net.ipv4.ip_forward=1")
        # The remote host's address, reached through either gateway, and its way back.
        for remote in REMOTES:
            run("ip", "-n", r, "addr", "add", remote + "/32", "dev", "lo")
        run("ip", "-n", r, "route", "add", "192.0.2.0/28", "via", "192.0.2.17")
        run("ip", "-n", r, "route", "add", "198.51.100.0/28", "via", "198.51.100.17")
        for remote in REMOTES:
            run("ip", "-n", p, "route", "add", remote + "/32", "via", "192.0.2.18")
            run("ip", "-n", b, "route", "add", remote + "/32", "via", "198.51.100.18")
        # The watching host's default route over the primary.
        run("ip", "-n", h, "route", "add", "default", "via", "192.0.2.1", "dev", "eth0")

    def default_route(self):
        out = subprocess.run(["ip", "-n", self.ns["h"], "route", "show", "default"],
                             check=True, capture_output=True, text=True).stdout
        return out.strip()

    def wait_for_route(self, w, gateway, seconds=15):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if ("via %s " % gateway) in self.default_route() + " ":
                return
            time.sleep(0.05)
        self.fail("the default route never went via %s: %s; log %r"
                  % (gateway, self.default_route(), w.lines()[0]))

    def start_recipe(self, recipe_settings, route, hold):
        # The host route, verbatim, in the watching host.
        run("ip", "netns", "exec", self.ns["h"], "sh", "-c", route)
        # The recipe's lines verbatim; only the pauses, the alert interval and the hold are
        # shortened, by lines before them (the first line of a key counts).
        self.assertIn("\nrecoveryHoldDown=", recipe_settings)
        settings = recipe_settings.replace(
            "[main]\n", "[main]\nnormalPingInterval=100\nfailurePingInterval=100\n"
                        "alertInterval=400\nbeepLength=0\nrecoveryHoldDown=%d\n" % hold, 1)
        w = Watchdog(settings)
        self.addCleanup(w.cleanup)
        w.start(["ip", "netns", "exec", self.ns["h"]])
        w.wait_for(lambda m: "Ping 203.0.113.10 successful" in m)
        return w

    def silence(self, remote, silent):
        """The remote host stops answering (its address gone), or answers again."""
        run("ip", "-n", self.ns["r"], "addr", "del" if silent else "add", remote + "/32",
            "dev", "lo")

    def forwarding(self, on):
        run("ip", "netns", "exec", self.ns["p"], "sysctl", "-q", "-w",
            "net.ipv4.ip_forward=%d" % (1 if on else 0))

    def test_the_recipe_moves_the_default_route_to_the_backup_and_back(self):
        route, recipe_settings = recipe()
        w = self.start_recipe(recipe_settings, route, hold=1500)

        # The primary gateway stops forwarding: the alarm moves the default route.
        run("ip", "netns", "exec", self.ns["p"], "sysctl", "-q", "-w", "net.ipv4.ip_forward=0")
        self.wait_for_route(w, "198.51.100.1")
        w.wait_for(lambda m: "Launched ip route replace default via 198.51.100.1 dev eth1" in m)
        # Still watched through the primary, so still unanswered while it is down.
        launch = "Launched ip route replace default via 198.51.100.1 dev eth1"
        messages = w.wait_for(lambda m: m[m.index(launch):].count(
            "Could not ping 203.0.113.10 :-(") >= 2)
        self.assertNotIn("Ping 203.0.113.10 successful", messages[messages.index(launch):])

        # The primary forwards again: the recovery program moves the route back.
        run("ip", "netns", "exec", self.ns["p"], "sysctl", "-q", "-w", "net.ipv4.ip_forward=1")
        self.wait_for_route(w, "192.0.2.1")
        messages = w.wait_for(
            lambda m: "Launched ip route replace default via 192.0.2.1 dev eth0" in m)
        w.stop()
        alarms = [m for m in messages if m.startswith("Launched ip route replace default via "
                                                      "198.51.100.1")]
        self.assertEqual(len(alarms), 1, messages)  # runProgramRepeat=-1: once an outage
        self.assertIn("Ping 203.0.113.10 successful",
                      messages[messages.index(alarms[0]):])

    def test_a_flapping_primary_moves_the_route_once_each_way(self):
        route, recipe_settings = recipe()
        # A hold three times each flap's up time: 2 s up is never steady enough, even on a busy
        # machine that reads an answer late.
        w = self.start_recipe(recipe_settings, route, hold=6000)
        to_backup = "Launched ip route replace default via 198.51.100.1 dev eth1"
        back = "Launched ip route replace default via 192.0.2.1 dev eth0"
        answer = "Ping 203.0.113.10 successful"
        for flap in range(3):
            before = w.lines()[0].count(answer)
            self.forwarding(False)
            if flap == 0:
                self.wait_for_route(w, "198.51.100.1")
            time.sleep(3)
            self.forwarding(True)
            w.wait_for(lambda m, b=before: m.count(answer) > b)  # answered again
            time.sleep(2)
            self.assertIn("via 198.51.100.1 ", self.default_route() + " ", w.lines()[0])
        # Up for good: the route moves back once the hold is over.
        self.wait_for_route(w, "192.0.2.1", seconds=60)
        messages = w.wait_for(lambda m: back in m)
        w.stop()
        self.assertEqual(messages.count(to_backup), 1, messages)
        self.assertEqual(messages.count(back), 1, messages)
        # Every probe was logged as ever: answers within the flaps, and their alarm lines.
        first = messages.index(to_backup)
        self.assertGreaterEqual(messages[first:].count(answer), 4)
        self.assertGreaterEqual(sum(1 for m in messages[first:] if m.startswith("No ping for")), 3)

    def test_three_remote_hosts_move_the_route_only_when_two_are_silent(self):
        route, recipe_settings = recipe(targets=3)
        w = self.start_recipe(recipe_settings, route, hold=1500)
        to_backup = "Launched ip route replace default via 198.51.100.1 dev eth1"
        back = "Launched ip route replace default via 192.0.2.1 dev eth0"
        # Each target is probed and logged every cycle; every one answers through the primary.
        w.wait_for(lambda m: all(("Ping %s successful" % t) in m for t in REMOTES))

        # One remote host silent: its probes go unanswered, and nothing moves for well past
        # the alert interval (400 ms here).
        self.silence("203.0.113.20", True)
        silent = "Could not ping 203.0.113.20 :-("
        w.wait_for(lambda m: m.count(silent) >= 10)
        messages = w.lines()[0]
        self.assertNotIn(to_backup, messages)
        self.assertFalse(any(m.startswith("No ping for") for m in messages), messages)
        self.assertIn("via 192.0.2.1 ", self.default_route() + " ")

        # A second one: two of three silent is an outage; the route moves once.
        self.silence("203.0.113.30", True)
        self.wait_for_route(w, "198.51.100.1")
        messages = w.wait_for(lambda m: m[m.index(to_backup):].count(
            "Could not ping 203.0.113.30 :-(") >= 3 if to_backup in m else False)
        self.assertEqual(messages.count(to_backup), 1, messages)

        # Both back: the route moves back once the hold is over, once.
        self.silence("203.0.113.20", False)
        self.silence("203.0.113.30", False)
        self.wait_for_route(w, "192.0.2.1")
        messages = w.wait_for(lambda m: back in m)
        w.stop()
        self.assertEqual(messages.count(to_backup), 1, messages)
        self.assertEqual(messages.count(back), 1, messages)


if __name__ == "__main__":
    program_test.EXECUTABLE = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
