"""The installed layout, the systemd unit and the Debian package.

Usage: install_test.py BUILD_DIR SOURCE_DIR
Everything is installed into scratch directories of the test's own (DESTDIR trees, and a dpkg
root for the package); nothing on this machine outside them is touched. Nothing here starts
systemd."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

BUILD = SOURCE = None

# Debian's layout, as the package and an install with the prefix /usr put it.
LAYOUT = {
    "etc/lapsewarden/lapsewarden.conf",
    "etc/logrotate.d/lapsewarden",
    "lib/systemd/system/lapsewarden.service",
    "lib/systemd/system/lapsewarden@.service",
    "usr/bin/lapsewarden",
    "usr/lib/lapsewarden/lapsewarden",
    "usr/lib/lapsewarden/lapsewarden.conf",
    "usr/share/doc/lapsewarden/changelog.gz",
    "usr/share/doc/lapsewarden/copyright",
    "usr/share/doc/lapsewarden/guide.md",
    "usr/share/doc/lapsewarden/lapsewarden.conf.example",
    "usr/share/man/man8/lapsewarden.8.gz",
    "usr/share/man/man5/lapsewarden.conf.5.gz",
    "usr/share/lapsewarden/lapsewarden-rules.yml",
}
LINKS = {
    "usr/bin/lapsewarden": "../lib/lapsewarden/lapsewarden",
    "usr/lib/lapsewarden/lapsewarden.conf": "/etc/lapsewarden/lapsewarden.conf",
}


def run(*command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs)


def files_below(root):
    found = set()
    for directory, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(directory, name), root))
    return found


class InstallTest(unittest.TestCase):
    def setUp(self):
        self.stage = tempfile.mkdtemp(prefix="lapsewarden-stage-")
        self.addCleanup(shutil.rmtree, self.stage, ignore_errors=True)

    def install(self, prefix="/usr"):
        run("cmake", "--install", BUILD, "--prefix", prefix,
            env=dict(os.environ, DESTDIR=self.stage))

    def test_the_install_tree_and_a_kept_settings_file(self):
        self.install()
        self.assertEqual(files_below(self.stage), LAYOUT)
        for link, target in LINKS.items():
            self.assertEqual(os.readlink(os.path.join(self.stage, link)), target)
        self.assertTrue(os.access(os.path.join(self.stage, "usr/lib/lapsewarden/lapsewarden"),
                                  os.X_OK))
        with open(os.path.join(self.stage, "lib/systemd/system/lapsewarden.service")) as f:
            self.assertIn("\nExecStart=/usr/lib/lapsewarden/lapsewarden --state-file "
                          "/var/lib/lapsewarden/lapsewarden.state\n", f.read())
        conf = os.path.join(self.stage, "etc/lapsewarden/lapsewarden.conf")
        with open(conf) as f, open(os.path.join(
                self.stage, "usr/share/doc/lapsewarden/lapsewarden.conf.example")) as g:
            self.assertEqual(f.read(), g.read())

        with open(conf, "w") as f:
            f.write("[main]\nhost=192.0.2.1\n")  # the user's own: never overwritten
        self.install()
        with open(conf) as f:
            self.assertEqual(f.read(), "[main]\nhost=192.0.2.1\n")

    def test_another_prefix_keeps_everything_below_it(self):
        self.install("/usr/local")
        found = files_below(self.stage)
        self.assertTrue(all(name.startswith("usr/local/") for name in found), found)
        with open(os.path.join(self.stage,
                               "usr/local/lib/systemd/system/lapsewarden.service")) as f:
            self.assertIn("\nExecStart=/usr/local/lib/lapsewarden/lapsewarden --state-file "
                          "/var/lib/lapsewarden/lapsewarden.state\n", f.read())
        self.assertEqual(os.readlink(os.path.join(self.stage, "usr/local/lib/lapsewarden/"
                                                  "lapsewarden.conf")),
                         "/usr/local/etc/lapsewarden/lapsewarden.conf")

    def test_the_example_settings_file_sets_nothing_and_shows_the_defaults(self):
        # A line a user uncomments or appends is then the one read: none stands before it.
        with open(os.path.join(SOURCE, "packaging/lapsewarden.conf")) as f:
            lines = [l.strip() for l in f if l.strip()]
        self.assertEqual([l for l in lines if not l.startswith(";")], ["[main]"])
        for default in (";host=localhost", ";normalPingInterval=30000",
                        ";failurePingInterval=5000", ";alertInterval=90000", ";beepLength=100",
                        ";runProgram="):
            self.assertIn(default, lines)

    def test_the_package_holds_the_same_layout(self):
        out = tempfile.mkdtemp(prefix="lapsewarden-deb-")
        self.addCleanup(shutil.rmtree, out, ignore_errors=True)
        run("cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD, "CPackConfig.cmake"))
        packages = [n for n in os.listdir(out) if n.endswith(".deb")]
        self.assertEqual(len(packages), 1, packages)
        deb = os.path.join(out, packages[0])
        listing = run("dpkg-deb", "-c", deb).stdout.splitlines()
        names = {line.split()[5].lstrip("./") for line in listing if not line.endswith("/")}
        self.assertEqual(names, LAYOUT)
        self.assertEqual(run("dpkg-deb", "-f", deb, "Package").stdout.strip(), "lapsewarden")
        control = tempfile.mkdtemp(prefix="lapsewarden-control-")
        self.addCleanup(shutil.rmtree, control, ignore_errors=True)
        run("dpkg-deb", "-e", deb, control)
        with open(os.path.join(control, "conffiles")) as f:
            self.assertEqual(set(f.read().split()), {"/etc/lapsewarden/lapsewarden.conf",
                                                     "/etc/logrotate.d/lapsewarden"})
        for script in ("postinst", "prerm", "postrm"):
            self.assertTrue(os.access(os.path.join(control, script), os.X_OK), script)
        if shutil.which("lintian"):
            checked = subprocess.run(["lintian", "-I", "--pedantic", "--no-tag-display-limit",
                                      deb], capture_output=True, text=True)
            # No warning or error; and of the rest, nothing of how the program was built: it
            # takes Debian's hardening and carries no compiler's notes. A build under the
            # sanitizers (which do not go with checked buffer calls) is no package to ship.
            with open(os.path.join(BUILD, "lapsewarden"), "rb") as f:
                shipped = b"__asan_init" not in f.read()
            complaints = [l for l in checked.stdout.splitlines() if l[:2] in ("E:", "W:") or
                          (shipped and ("hardening-" in l or "binary-has-unneeded-section" in l))]
            self.assertEqual(complaints, [], checked.stdout)
        self.install_and_remove_in_scratch_root(deb)

    def install_and_remove_in_scratch_root(self, deb):
        """Installs, removes and purges with dpkg --root into a root of the test's own, never
        into this machine's. The maintainer scripts run without chroot, with DPKG_ROOT naming
        that root: they then leave systemd alone and act below it only."""
        root = tempfile.mkdtemp(prefix="lapsewarden-dpkg-root-")
        self.addCleanup(shutil.rmtree, root, ignore_errors=True)
        database = os.path.join(root, "var/lib/dpkg")
        for sub in ("info", "updates", "triggers"):
            os.makedirs(os.path.join(database, sub))
        for name in ("status", "available"):
            open(os.path.join(database, name), "w").close()
        # The scratch root holds no C library: its dependencies cannot be met there.
        dpkg = ["dpkg", "--root=" + root, "--log=/dev/null", "--force-depends",
                "--force-not-root", "--force-bad-path", "--force-script-chrootless"]
        run(*dpkg, "-i", deb)
        program = os.path.join(root, "usr/lib/lapsewarden/lapsewarden")
        self.assertTrue(os.access(program, os.X_OK))
        for link, target in LINKS.items():
            self.assertEqual(os.readlink(os.path.join(root, link)), target)
        # As the service and an instance leave them: the logs and the kept outages, below
        # systemd's private folders of the dynamic users.
        left = ("var/log/private/lapsewarden", "var/log/private/lapsewarden-gateway",
                "var/lib/private/lapsewarden", "var/lib/private/lapsewarden-gateway")
        for folder in left:
            os.makedirs(os.path.join(root, folder))
        for name in ("var/lib/lapsewarden", "var/lib/lapsewarden-gateway"):
            os.symlink("private/" + os.path.basename(name), os.path.join(root, name))
        with open(os.path.join(root, "var/lib/private/lapsewarden/lapsewarden.state"), "w") as f:
            f.write("[state]\n")
        run(*dpkg, "-r", "lapsewarden")
        self.assertFalse(os.path.exists(program))
        self.assertFalse(os.path.lexists(os.path.join(root, "usr/bin/lapsewarden")))
        self.assertTrue(os.path.exists(os.path.join(root, "etc/lapsewarden/lapsewarden.conf")))
        run(*dpkg, "-P", "lapsewarden")
        self.assertFalse(os.path.exists(os.path.join(root, "etc/lapsewarden")))
        for gone in left + ("var/lib/lapsewarden", "var/lib/lapsewarden-gateway"):
            self.assertFalse(os.path.lexists(os.path.join(root, gone)), gone)

    @unittest.skipUnless(shutil.which("systemd-analyze"), "no systemd-analyze")
    def test_the_unit_and_its_instances_are_confined(self):
        self.install()
        for unit in ("lapsewarden.service", "lapsewarden@gateway.service"):
            result = run("systemd-analyze", "security", "--offline=yes", "--root=" + self.stage,
                         "--threshold=20", unit)
            score = float(result.stdout.strip().splitlines()[-1].split("level for")[1].split()[1])
            self.assertLessEqual(score, 2.0, (unit, result.stdout))

    def test_an_instance_reads_its_own_settings_and_logs_in_its_own_directory(self):
        self.install()
        with open(os.path.join(self.stage, "lib/systemd/system/lapsewarden.service")) as f:
            unit = f.read()
        with open(os.path.join(self.stage, "lib/systemd/system/lapsewarden@.service")) as f:
            template = f.read()
        self.assertIn("\nExecStart=/usr/lib/lapsewarden/lapsewarden --settings "
                      "/etc/lapsewarden/%i.conf --state-file "
                      "/var/lib/lapsewarden-%i/lapsewarden.state\n", template)
        # A reload checks the instance's own settings first.
        self.assertIn("\nExecReload=/usr/lib/lapsewarden/lapsewarden --check --quiet --settings "
                      "/etc/lapsewarden/%i.conf --state-file "
                      "/var/lib/lapsewarden-%i/lapsewarden.state\n", template)
        self.assertIn("\nStateDirectory=lapsewarden-%i\n", template)
        # A user and a readable runtime directory of its own.
        self.assertIn("\nUser=lapsewarden-%i\n", template)
        self.assertIn("\nRuntimeDirectory=lapsewarden-%i\n", template)
        self.assertIn("\nLogsDirectory=lapsewarden-%i\n", template)
        self.assertIn("\nWorkingDirectory=/var/log/lapsewarden-%i\n", template)
        # Everything else as the single unit: the same confinement.
        differing = set(unit.splitlines()) ^ set(template.splitlines())
        self.assertEqual({l.split("=", 1)[0] for l in differing},
                         {"Description", "ExecStart", "ExecReload", "LogsDirectory",
                          "WorkingDirectory", "StateDirectory", "RuntimeDirectory", "User"})

    @unittest.skipUnless(shutil.which("logrotate"), "no logrotate")
    def test_the_rotation_snippet_parses(self):
        result = subprocess.run(["logrotate", "-d", os.path.join(SOURCE, "packaging",
                                                                 "lapsewarden.logrotate")],
                                capture_output=True, text=True)
        self.assertNotIn("error", result.stderr.lower(), result.stderr)


if __name__ == "__main__":
    BUILD, SOURCE = (os.path.abspath(p) for p in sys.argv[1:3])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
