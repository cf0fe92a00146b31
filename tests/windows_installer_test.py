"""The Windows installer (cpack -G NSIS) under Wine, silent: it puts the program in Program Files,
the example settings in ProgramData only where none are there, and installs and starts the
service; run again it keeps the settings a user edited; its uninstaller removes the service and
the program and keeps the settings and the log.

Usage: windows_installer_test.py INSTALLER.EXE SERVICE_CONTROL.EXE (under the WINEPREFIX of the
environment, which the Windows stage makes for its tests; the installer is the test command's
own build of it). Everything it installs lies within that prefix."""

import os
import shutil
import sys
import time
import unittest

import windows_service_test
from windows_service_test import PREFIX, RUNNING, WINESERVER, wine

INSTALLER = None


@unittest.skipUnless(PREFIX and os.path.isdir(os.path.join(PREFIX, "drive_c")),
                     "needs the Windows stage's Wine prefix")
class WindowsInstallerTest(unittest.TestCase):
    def setUp(self):
        import subprocess
        subprocess.run([WINESERVER, "-p"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        self.addCleanup(subprocess.run, [WINESERVER, "-k"], check=False)
        self.program = os.path.join(PREFIX, "drive_c", "Program Files", "lapsewarden")
        self.data = os.path.join(PREFIX, "drive_c", "ProgramData", "lapsewarden")
        self.settings = os.path.join(self.data, "lapsewarden.conf")
        self.control = os.path.join(PREFIX, "drive_c", "lw-installer-test-control.exe")
        shutil.copy2(windows_service_test.CONTROL, self.control)
        self.addCleanup(os.remove, self.control)
        # A prefix of the stage's own: what an earlier run or test left is taken away first.
        wine("sc", "stop", "lapsewarden")
        wine("sc", "delete", "lapsewarden")
        shutil.rmtree(self.program, ignore_errors=True)
        shutil.rmtree(self.data, ignore_errors=True)
        self.addCleanup(shutil.rmtree, self.data, True)
        self.addCleanup(shutil.rmtree, self.program, True)

    def query(self):
        status, out = wine(self.control, "lapsewarden", "query")
        return tuple(int(x) for x in out.split()) if status == 0 else status

    def wait_running(self):
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            now = self.query()
            if isinstance(now, tuple) and now[0] == RUNNING:
                return now
            time.sleep(0.2)
        self.fail("the service never ran: %r" % (self.query(),))

    def log(self):
        path = os.path.join(self.data, "lapsewarden.log")
        if not os.path.exists(path):
            return ""
        with open(path, "rb") as f:
            return f.read().decode("latin-1")

    def test_install_reinstall_and_uninstall(self):
        status, out = wine(INSTALLER, "/S")
        self.assertEqual(status, 0, out)
        self.assertTrue(os.path.exists(os.path.join(self.program, "lapsewarden.exe")))
        example = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "packaging",
                               "lapsewarden-windows.conf")
        with open(example, "rb") as f, open(self.settings, "rb") as g:
            self.assertEqual(g.read(), f.read())  # the example, as it is, where none was
        _, _, _, pid = self.wait_running()
        deadline = time.monotonic() + 60
        while "Starting..." not in self.log() and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertIn("Starting...", self.log())

        # The user's own settings, and the installer run again: they stay, and the new service
        # watches with them.
        with open(self.settings, "ab") as f:
            f.write(b"host=127.0.0.1\r\nnormalPingInterval=300\r\n")
        with open(self.settings, "rb") as f:
            edited = f.read()
        status, out = wine(INSTALLER, "/S")
        self.assertEqual(status, 0, out)
        with open(self.settings, "rb") as f:
            self.assertEqual(f.read(), edited)
        self.assertNotEqual(self.wait_running()[3], pid)  # replaced, and running again
        deadline = time.monotonic() + 60
        while self.log().count("Ping 127.0.0.1 successful") < 3 and time.monotonic() < deadline:
            time.sleep(0.1)
        self.assertGreaterEqual(self.log().count("Ping 127.0.0.1 successful"), 3)

        # The uninstaller runs on from a copy of itself once it has returned: its work is
        # waited for.
        status, out = wine(os.path.join(self.program, "Uninstall.exe"), "/S")
        self.assertEqual(status, 0, out)
        program = os.path.join(self.program, "lapsewarden.exe")
        deadline = time.monotonic() + 60
        while os.path.exists(program) and time.monotonic() < deadline:
            time.sleep(0.2)
        self.assertFalse(os.path.exists(program))
        self.assertEqual(self.query(), 1060 & 0xFF)  # no such service, as Linux keeps the code
        with open(self.settings, "rb") as f:
            self.assertEqual(f.read(), edited)
        self.assertTrue(self.log().endswith("\r\n"))


if __name__ == "__main__":
    INSTALLER = os.path.abspath(sys.argv[1])
    windows_service_test.CONTROL = os.path.abspath(sys.argv[2])
    del sys.argv[1:3]
    unittest.main(verbosity=2)
