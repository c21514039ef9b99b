#!/usr/bin/env python3
"""The quick benchmark check (bench/check.py) on this build: within its targets as the code
stands, and past them with each regression it is there to find planted.

    benchmark_check_test.py BUILD_DIR
"""
import os
import shutil
import subprocess
import sys
import unittest

import suite

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "bench", "check.py")
BUILD = sys.argv.pop(1) if len(sys.argv) > 1 else ""


def check(*plant):
    done = subprocess.run([sys.executable, CHECK, BUILD, *plant], capture_output=True, text=True, timeout=600)
    return done.returncode, done.stdout + done.stderr


class BenchmarkCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("valgrind") is None:
            raise unittest.SkipTest("valgrind is not installed (scripts/install-deps.sh installs it)")

    def test_every_row_is_within_its_target(self):
        status, said = check()
        self.assertEqual(status, 0, said)
        self.assertNotIn("PAST ITS TARGET", said)

    def test_each_planted_regression_is_found_past_its_target(self):
        for plant, row in (("opening", "Open a book of 1,000 sections"),
                           ("plugin", "First section sounding: peak memory")):
            with self.subTest(plant=plant):
                status, said = check("--plant", plant)
                self.assertEqual(status, 1, said)
                past = [line for line in said.splitlines() if line.endswith("PAST ITS TARGET")]
                self.assertTrue(past and all(line.startswith(row) for line in past), said)


if __name__ == "__main__":
    suite.main()
