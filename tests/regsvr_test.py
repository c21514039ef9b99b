#!/usr/bin/env python3
"""quillo-regsvr, as a user runs it: the library registered for this user (its record in the
user's data folder, naming the library and its classes), the record removed with -u, and
usage errors and a file that is no library said in words.

    regsvr_test.py QUILLO_REGSVR LIBRARY"""
import os
import subprocess
import sys
import tempfile
import unittest

import suite

REGSVR, LIBRARY = sys.argv[1:3]
del sys.argv[1:3]


def run(*arguments, home, data=None):
    env = {name: value for name, value in os.environ.items() if name not in ("HOME", "XDG_DATA_HOME")}
    env["HOME"] = home
    if data is not None:
        env["XDG_DATA_HOME"] = data
    done = subprocess.run([REGSVR, *arguments], capture_output=True, text=True, env=env, timeout=60)
    return done.returncode, done.stdout, done.stderr


class Registration(unittest.TestCase):
    def test_registered_and_removed_in_the_users_data_folder(self):
        for data in (True, False):
            with self.subTest(XDG_DATA_HOME=data), tempfile.TemporaryDirectory() as home:
                folder = os.path.join(home, "data") if data else os.path.join(home, ".local", "share")
                record = os.path.join(folder, "QuilloCDManager", "registration")
                self.assertEqual(run(LIBRARY, home=home, data=folder if data else None), (0, "", ""))
                with open(record, encoding="utf-8") as f:
                    lines = f.read().splitlines()
                self.assertIn("library=" + os.path.abspath(LIBRARY), lines)
                self.assertTrue(any(line.startswith("class ") and line.endswith(" CQuilloCDHandler")
                                    for line in lines), lines)
                self.assertEqual(run("-u", LIBRARY, home=home, data=folder if data else None), (0, "", ""))
                self.assertFalse(os.path.exists(record))

    def test_what_cannot_be_done_is_said(self):
        with tempfile.TemporaryDirectory() as home:
            not_a_library = os.path.join(home, "words.so")
            with open(not_a_library, "w") as f:
                f.write("no library\n")
            cases = [
                ((), 2, "name the library to register"),
                (("-x", LIBRARY), 2, "unknown option -x"),
                ((not_a_library,), 1, "cannot load " + not_a_library),
                ((os.path.join(home, "missing.so"),), 1, "cannot load"),
            ]
            for arguments, status, said in cases:
                with self.subTest(arguments=arguments):
                    code, out, err = run(*arguments, home=home)
                    self.assertEqual((code, out), (status, ""))
                    self.assertIn("quillo-regsvr: " + said, err)
            self.assertEqual(os.listdir(home), ["words.so"], "nothing registered")
            code, out, _ = run("--help", home=home)
            self.assertEqual(code, 0)
            self.assertTrue(out.startswith("Usage: quillo-regsvr [-u] LIBRARY"), out)


if __name__ == "__main__":
    suite.main()
