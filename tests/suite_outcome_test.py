#!/usr/bin/env python3
"""The Python suites' outcome, as ctest reads it (tests/suite.py): a failure beside a skip fails,
a skip beside a pass passes, and only a suite whose every test skipped is skipped."""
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
        for first, second, code in ((skip, fail, 1), (skip, ok, 0), (skip, skip, 77), (ok, ok, 0)):
            with self.subTest(first=first, second=second), tempfile.TemporaryDirectory() as folder:
                path = os.path.join(folder, "planted.py")
                with open(path, "w") as out:
                    out.write(SUITE % (first, second))
                done = subprocess.run([sys.executable, path], capture_output=True, env=dict(os.environ, PYTHONPATH=HERE))
                self.assertEqual(done.returncode, code, done.stderr.decode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
