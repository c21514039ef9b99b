#!/usr/bin/env python3
"""The player's command line: help, version, errors, the window toolkit's own options and discs
whose names look like options or hold ':' and '#'. The player plays the sample book through to
the end under the offscreen platform and prints its status texts."""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

import suite

PLAYER, SAMPLE_BOOK = sys.argv[1:3]
del sys.argv[1:3]


def run(*args, cwd=None):
    suite.new_reader()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILLO_AUDIO_SINK="fakesink sync=false",
               QUILLO_CD_DRIVES="")
    env.pop("QUILLO_DISC_ARGUMENTS", None)
    done = subprocess.run([PLAYER, *args], capture_output=True, text=True, env=env, cwd=cwd, timeout=120)
    return done.returncode, done.stdout, done.stderr


READ_THROUGH = ["--play", "--print-status", "--quit-at-end"]
# The book is read as one: each section is named as it begins, and the end once.
SECTIONS = ["Playing - Welcome", "Playing - Moving around the book", "Playing - The end", "Finished - The end"]


class CommandLine(unittest.TestCase):
    def test_help_version_and_errors(self):
        code, out, _ = run("--help")
        self.assertEqual(code, 0)
        self.assertTrue(out.startswith("Usage: OrvalleDaisy"))
        self.assertEqual(run("--version")[:2], (0, "OrvalleDaisy 1.0\n"))
        for bad in ("--bogus", "-bogus"):
            with self.subTest(option=bad):
                code, out, err = run(bad)
                self.assertEqual(code, 2)
                # One line of its own (the toolkit may add its warnings).
                ours = [line for line in err.splitlines() if line.startswith("OrvalleDaisy: ")]
                self.assertEqual(ours, ["OrvalleDaisy: unknown option %s (try --help)" % bad], err)

    def test_a_disc_that_is_not_there_is_said_so(self):
        # Not an empty drive: the window says it, as File > Open does (and waits; ended here).
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILLO_CD_DRIVES="")
        env.pop("QUILLO_DISC_ARGUMENTS", None)
        try:
            out = subprocess.run([PLAYER, "--print-status", "/no/such/book"], capture_output=True, text=True,
                                 env=env, timeout=8).stdout
        except subprocess.TimeoutExpired as expired:
            out = expired.stdout.decode() if isinstance(expired.stdout, bytes) else (expired.stdout or "")
        self.assertIn("book cannot be opened: It cannot be found.", out.splitlines())

    def test_a_disc_with_nothing_to_play_is_said_and_quit_at_end_ends(self):
        # A CD image whose data is a link out of its folder (here to a device), an empty folder,
        # and a path that is not there: each said, and --quit-at-end leaves, as at an end.
        with tempfile.TemporaryDirectory() as folder:
            os.symlink("/dev/zero", os.path.join(folder, "z.bin"))
            image = os.path.join(folder, "z.cue")
            with open(image, "w") as sheet:
                sheet.write('FILE "z.bin" BINARY\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n')
            empty = os.path.join(folder, "empty")
            os.mkdir(empty)
            cases = ((image, "No audio or Daisy available. Try another CD."),
                     (empty, "No audio or Daisy available. Try another CD."),
                     (os.path.join(folder, "gone"), "gone cannot be opened: It cannot be found."))
            for disc, said in cases:
                with self.subTest(disc=os.path.basename(disc)):
                    code, out, err = run(disc, *READ_THROUGH)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(out.splitlines(), [said])

    def test_the_toolkits_options_and_their_values_are_no_discs(self):
        code, out, err = run("-style", "Fusion", SAMPLE_BOOK, *READ_THROUGH)
        self.assertEqual(code, 0, err)
        self.assertEqual(out.splitlines(), SECTIONS)

    def test_an_event_loop_without_glib_is_said_at_once(self):
        # Without GLib's main loop no disc could ever be read: the player says why at once (and
        # then waits, as it would for a disc; it is ended here).
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QT_NO_GLIB="1", QUILLO_CD_DRIVES="")
        try:
            done = subprocess.run([PLAYER, "--print-status", SAMPLE_BOOK], capture_output=True, text=True,
                                  env=env, timeout=10)
            out = done.stdout
        except subprocess.TimeoutExpired as expired:
            out = expired.stdout.decode() if isinstance(expired.stdout, bytes) else (expired.stdout or "")
        self.assertIn("does not run GLib's main loop", out)

    def test_asked_to_leave_by_a_signal_it_leaves_as_by_closing(self):
        # The session ending sends SIGTERM (or SIGHUP), a terminal Ctrl+C SIGINT: the player
        # closes its window, keeps the reader's place and ends with status 0.
        for name in ("SIGTERM", "SIGINT", "SIGHUP"):
            with self.subTest(signal=name), tempfile.TemporaryDirectory() as data:
                os.makedirs(os.path.join(data, "orvalle-daisy"))
                bookmarks = os.path.join(data, "orvalle-daisy", "bookmarks.json")
                with open(bookmarks, "w") as f:
                    json.dump({"format": "orvalle-daisy bookmarks", "version": 1, "books": {},
                               "rememberPlace": True}, f)
                env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILLO_AUDIO_SINK="fakesink sync=true",
                           QUILLO_CD_DRIVES="", XDG_DATA_HOME=data)
                env.pop("QUILLO_DISC_ARGUMENTS", None)
                player = subprocess.Popen([PLAYER, "--play", "--print-status", SAMPLE_BOOK], env=env,
                                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
                self.assertEqual(player.stdout.readline(), "Playing - Welcome\n")
                player.send_signal(getattr(signal, name))
                out, err = player.communicate(timeout=30)
                self.assertEqual(player.returncode, 0, err)
                self.assertEqual(out, "Stopped - Welcome\n")
                with open(bookmarks) as f:
                    books = json.load(f)["books"]
                self.assertEqual([book.get("title") for book in books.values() if "place" in book],
                                 ["Welcome to Orvalle Daisy"], books)

    def test_discs_named_like_options_or_holding_colons_and_hashes(self):
        with tempfile.TemporaryDirectory() as folder:
            for name, args in (("Title: Subtitle #1", None), ("-name", ["--", "-name"])):
                with self.subTest(name=name):
                    shutil.copytree(SAMPLE_BOOK, os.path.join(folder, name))
                    code, out, err = run(*READ_THROUGH, *(args or [os.path.join(folder, name)]), cwd=folder)
                    self.assertEqual(code, 0, err)
                    self.assertEqual(out.splitlines(), SECTIONS)


if __name__ == "__main__":
    suite.main()
