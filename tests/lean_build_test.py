"""The program as the lean build links it: the C++ run-time's demangler and verbose terminate
handler left out, its text within what was promised, and the handler that stands in for the
run-time's saying what escaped before it aborts.

Usage: lean_build_test.py PATH_TO_LAPSEWARDEN PATH_TO_TERMINATE_PROBE"""

import signal
import subprocess
import sys
import unittest

PROGRAM, PROBE = sys.argv[1], sys.argv[2]
# The developer's page's size table promises at most this much text (code and read-only data).
TEXT_LIMIT = 268 * 1000


def symbols(path):
    return subprocess.run(["nm", path], capture_output=True, text=True, check=True).stdout


class LeanBuildTest(unittest.TestCase):
    def test_the_demangler_is_not_linked(self):
        for path in (PROGRAM, PROBE):
            names = symbols(path)
            for name in ("__cxa_demangle", "__verbose_terminate_handler"):
                self.assertFalse(name in names, "%s is linked in %s" % (name, path))

    def test_the_text_is_within_its_limit(self):
        out = subprocess.run(["size", PROGRAM], capture_output=True, text=True,
                             check=True).stdout
        text = int(out.splitlines()[1].split()[0])
        self.assertLessEqual(text, TEXT_LIMIT, out)

    def test_an_error_that_escapes_where_none_may_is_said_and_aborts(self):
        for arguments, said in (
                (["the reply buffer"], b"lapsewarden: an error escaped where none may, so the "
                                       b"program aborts: the reply buffer\n"),
                ([], b"lapsewarden: an error escaped where none may, so the program aborts\n")):
            result = subprocess.run([PROBE] + arguments, capture_output=True, timeout=60)
            self.assertEqual(result.returncode, -signal.SIGABRT, result)
            self.assertEqual(result.stderr, said)
            self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
