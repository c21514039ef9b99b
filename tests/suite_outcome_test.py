#!/usr/bin/env python3
"""The Python suites' outcome, as ctest reads it (tests/suite.py): a failure beside a skip fails,
a skip beside a pass passes, and only a suite whose every test skipped is skipped; under CI a
skip fails. The same for a QtTest program (tests/qtest_outcome.h), the planted one given as the
argument."""
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SUITE = """import unittest
import suite
class Planted(unittest.TestCase):
    def test_one(self):
        %s
    def test_two(self):
        %s
suite.main()
"""


class Outcome(unittest.TestCase):
    def test_what_ctest_is_told(self):
        skip, fail, ok = 'self.skipTest("planted")', 'self.fail("planted")', "pass"
        outside_ci = {name: value for name, value in os.environ.items() if name != "CI"}
        for first, second, ci, code in ((skip, fail, False, 1), (skip, ok, False, 0), (skip, skip, False, 77),
                                        (ok, ok, False, 0), (skip, ok, True, 1), (skip, skip, True, 1),
                                        (ok, ok, True, 0)):
            with self.subTest(first=first, second=second, ci=ci), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "planted.py")
                with open(path, "w") as out:
                    out.write(SUITE % (first, second))
                env = dict(outside_ci, PYTHONPATH=HERE, **({"CI": "true"} if ci else {}))
                done = subprocess.run([sys.executable, path], capture_output=True, env=env)
                self.assertEqual(done.returncode, code, done.stderr.decode())


    def test_what_ctest_is_told_of_a_qt_test(self):
        # The planted program's `skips` alone is skipped; whole, its pass carries it.
        outside_ci = {name: value for name, value in os.environ.items() if name != "CI"}
        for arguments, ci, code in ((["skips"], False, 77), ([], False, 0), (["passes"], False, 0),
                                    (["skips"], True, 1), ([], True, 1), (["passes"], True, 0)):
            with self.subTest(arguments=arguments, ci=ci):
                env = dict(outside_ci, **({"CI": "true"} if ci else {}))
                done = subprocess.run([PLANTED_SKIP, *arguments], capture_output=True, env=env)
                self.assertEqual(done.returncode, code, done.stdout.decode() + done.stderr.decode())


if __name__ == "__main__":
    PLANTED_SKIP = sys.argv.pop(1)
    unittest.main(verbosity=2)
