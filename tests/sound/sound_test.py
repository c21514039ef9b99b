#!/usr/bin/python3
"""What a reader hears: the installed player run under a virtual display with a private sound
server (PulseAudio, or PipeWire with its PulseAudio server) whose only sink is a null sink; what
reaches that sink is recorded from its monitor and checked: which sections sounded, in which
order and for how long, and every silence between them.

    sound_test.py pulseaudio|pipewire TONE_BOOK CD_IMAGE [--server-bound] [--part N/M] [TEST...]

With --server-bound, only the tests of what the sound server itself takes part in (a stream
that goes on across files and formats, a pause, a change of output, the stream's volume); the
rest is the player's own and is heard on one server. With --part N/M, the Nth of M shares of
the tests (every Mth by name), so that M suites, each with a server of
its own, hear them side by side.

A sound server that does not start fails the suite: it is never skipped."""
import json
import os
import queue
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from heard import (ADDED_SILENCE_MS, GRAIN_MS, RATE, SILENT, Recording, SoundServer, decoded_loudness, loudness,
                   dropouts, silence_at, silences, tones)
from speechd_capture import start_dispatcher, stop, wait_for
import suite

SERVER = sys.argv[1]
TONE_BOOK = sys.argv[2]
CD_IMAGE = sys.argv[3]
del sys.argv[1:4]
PREFIX = os.environ["ORVALLE_PREFIX"]
ARTIFACTS = os.environ["ORVALLE_ARTIFACTS"]
SAMPLE_BOOK = os.path.join(PREFIX, "share", "orvalle-daisy", "sample-book")
BOOKS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "books"))


def on_each_server(test):
    """Marks a test of what the sound server takes part in: it is heard on each server."""
    test.on_each_server = True
    return test


def choose(skip):
    """The reader's choices of what is skipped, as the Skip menu keeps them."""
    config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
    os.makedirs(os.path.join(config, "orvalle-daisy"), exist_ok=True)
    with open(os.path.join(config, "orvalle-daisy", "choices.json"), "w", encoding="utf-8") as out:
        json.dump({"format": "orvalle-daisy choices", "version": 1, "skip": skip}, out)


def keep_place(book, section, clip, seconds=0.0):
    """The reader's place in `book` (its identifier) kept, as the player keeps it on closing."""
    data = os.environ.get("XDG_DATA_HOME") or os.path.join(os.path.expanduser("~"), ".local", "share")
    os.makedirs(os.path.join(data, "orvalle-daisy"), exist_ok=True)
    with open(os.path.join(data, "orvalle-daisy", "bookmarks.json"), "w", encoding="utf-8") as out:
        json.dump({"format": "orvalle-daisy bookmarks", "version": 1, "rememberPlace": True,
                   "books": {book: {"title": "", "bookmarks": [],
                                    "place": {"section": section, "clip": clip, "seconds": seconds}}}}, out)


MPRIS_NAME = "org.mpris.MediaPlayer2.orvalle_daisy"
MPRIS_PLAYER = "org.mpris.MediaPlayer2.Player"


def mpris(method, *arguments):
    """Calls the player as the desktop's media controls do; gdbus's answer."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", MPRIS_NAME, "--object-path",
                           "/org/mpris/MediaPlayer2", "--method", method, *arguments],
                          check=True, capture_output=True, text=True, timeout=20).stdout.strip()


def mpris_property(name, value=None):
    """A property of the player's media controls, read; or set to `value` (GVariant text)."""
    if value is None:
        return mpris("org.freedesktop.DBus.Properties.Get", MPRIS_PLAYER, name)
    return mpris("org.freedesktop.DBus.Properties.Set", MPRIS_PLAYER, name, value)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def correlation(a, b):
    """Pearson's correlation of two loudness series, over the shorter's length."""
    n = min(len(a), len(b))
    if n < 2:
        return 0.0
    a, b = a[:n], b[:n]
    mean_a, mean_b = sum(a) / n, sum(b) / n
    cov = sum((x - mean_a) * (y - mean_b) for x, y in zip(a, b))
    var = (sum((x - mean_a) ** 2 for x in a) * sum((y - mean_b) ** 2 for y in b)) ** 0.5
    return cov / var if var else 0.0


class Player:
    """The installed OrvalleDaisy on a disc, under the virtual display, heard through the sink."""

    def __init__(self, *arguments, keep_places=False, skip=None):
        if not keep_places:
            suite.new_reader()
        if skip is not None:
            choose(skip)
        env = dict(os.environ, QUILLO_CD_DRIVES="")
        for name in ("QT_QPA_PLATFORM", "QUILLO_AUDIO_SINK", "QUILLO_DISC_ARGUMENTS"):
            env.pop(name, None)
        # A virtual display may refuse a connection for a moment under load: the player is then
        # started again once it answers; any other early exit fails the test.
        for attempt in range(3):
            wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0,
                     what="the virtual display")
            self.errors = tempfile.NamedTemporaryFile(prefix="player-", suffix=".log", dir=ARTIFACTS, delete=False)
            self.process = subprocess.Popen([os.path.join(PREFIX, "bin", "OrvalleDaisy"), *arguments], env=env,
                                            stdout=subprocess.PIPE, stderr=self.errors, text=True)
            self.errors.close()
            try:
                self.window = wait_for(self._window, what="the player's window")
                return
            except AssertionError:
                with open(self.errors.name, encoding="utf-8", errors="replace") as log:
                    refused = "could not connect to display" in log.read()
                self.quit()
                if not refused or attempt == 2:
                    raise
                time.sleep(2)

    def _window(self):
        if self.process.poll() is not None:
            raise AssertionError("the player exited with %s" % self.process.returncode)
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "Orvalle"], capture_output=True, text=True).stdout.split()
        return found[-1] if found else None

    def keys(self, *keys):
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.2)

    def wait_active(self, title):
        """Waits until the window that has the keyboard is one of the player's titled `title`."""
        def active():
            shown = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid),
                                    "--name", "^%s$" % title], capture_output=True, text=True).stdout.split()
            now = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True).stdout.strip()
            return now in shown
        wait_for(active, what="the window %r with the keyboard" % title)

    def dialog_keys(self, *keys):
        """Keys for the dialog that has the focus now, which the player's window must not take."""
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.3)

    def status_line(self, timeout=30):
        """The next printed status line (--print-status); None at the end of its output, or when
        none comes within `timeout` seconds (a line that never comes fails the test, not the
        suite's time limit)."""
        if not hasattr(self, "_lines"):
            self._lines = queue.Queue()

            def read(stream, lines):
                with stream:
                    for line in stream:
                        lines.put(line)
                lines.put(None)
            self._reader = threading.Thread(target=read, args=(self.process.stdout, self._lines), daemon=True)
            self._reader.start()
        try:
            return self._lines.get(timeout=timeout)
        except queue.Empty:
            return None

    def wait_status(self, text, timeout=30):
        """Reads the printed status lines (--print-status) until one is `text`."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            line = self.status_line(max(0.1, deadline - time.monotonic()))
            if not line:
                break
            seen.append(line.strip())
            if line.strip() == text:
                return seen
        with open(self.errors.name, encoding="utf-8", errors="replace") as log:
            wrote = log.read()[-2000:]
        raise AssertionError("no status %r; the player said %r and wrote %r" % (text, seen, wrote))

    def finish(self):
        """Waits for the player to leave by itself (--quit-at-end); returns its exit status."""
        try:
            return self.process.wait(60)
        finally:
            if self.process.poll() is None:
                self.process.kill()
                self.process.wait()

    def quit(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(20)
        if hasattr(self, "_reader"):  # it closes the output at its end
            self._reader.join(10)
        else:
            self.process.stdout.close()


class Heard(unittest.TestCase):
    server = None
    # The tones of the book "mp3-files": sections 1 to 3 are 2 s each of a.mp3, 4 to 6 of b.mp3.
    TONES = [330, 550, 770, 990, 1210, 1430]

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="sound-")
        cls.server = SoundServer(SERVER, os.path.join(ARTIFACTS, "server-%s.log" % SERVER))

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def listen(self, name, *arguments, keys=(), until_status=None, seconds=None, keep_places=False,
               title=None, skip=None):
        """Starts the player (with the reader's choice of what is skipped, when given), types
        `keys` (once the window's title is `title`, when given: a zipped book is unpacked first),
        and records until it leaves at the end (--quit-at-end), or for `seconds`."""
        player = Player("--print-status", "--quit-at-end", *arguments, keep_places=keep_places, skip=skip)
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-%s.wav" % (SERVER, name)))
        try:
            if title:
                wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                                capture_output=True).returncode == 0, what="the title %r" % title)
            if keys:
                player.keys(*keys)
            if seconds is not None:
                time.sleep(seconds)
                player.quit()
            else:
                self.assertEqual(player.finish(), 0, "the player's exit status")
        finally:
            player.quit()
            heard = recording.stop()
        return heard

    def assertNoSilence(self, heard, allowed_ms=ADDED_SILENCE_MS, commands=0):
        """No silence longer than `allowed_ms` between the first sound and the last, but for one at
        each of `commands` places where the reader's key moved the reading (a jump is a new start,
        as Alt+Down's is): at most that many, each under a quarter of a second."""
        found = [s for s in silences(loudness(heard, RATE)) if s[1] > allowed_ms]
        self.assertLessEqual(len(found), commands, "silences (start, length in ms) between the first sound and the last: %s" % found)
        self.assertTrue(all(length < 250 for _, length in found), "a jump's silence, in ms: %s" % found)

    def assertTones(self, heard, expected, seconds):
        got = tones(heard, RATE, self.TONES)
        self.assertEqual([f for f, _ in got], expected, "the tones heard, in order: %s" % got)
        # The first and the last may be cut by the recording's start and the player's exit.
        for frequency, length in got[1:-1]:
            self.assertAlmostEqual(length, seconds, delta=0.05, msg="how long %d Hz sounded: %s" % (frequency, got))

    @on_each_server
    def test_sections_across_two_files_in_order_without_a_gap(self):
        # Enter on section 2: 2 and 3 from a.mp3, then b.mp3 from its start.
        heard = self.listen("two-files", os.path.join(TONE_BOOK, "mp3-files"),
                            keys=("alt+t", "End") + ("Up",) * 4 + ("Return",))
        self.assertTones(heard, [550, 770, 990, 1210, 1430], 2.0)
        self.assertNoSilence(heard)

    def test_twice_the_speed_across_a_change_of_file(self):
        heard = self.listen("speed", os.path.join(TONE_BOOK, "mp3-files"),
                            keys=("alt+t", "End") + ("Up",) * 3 + ("ctrl+Up",) * 10 + ("Return",))
        # The pitch is kept: the same tones, each for half the time.
        self.assertTones(heard, [770, 990, 1210, 1430], 1.0)
        self.assertNoSilence(heard)
        # Not even a click where the file changes: the speed filter's output goes on from the one
        # file into the other (it once broke off for 5 to 10 ms there).
        self.assertEqual(dropouts(heard, RATE), [], "moments of silence (s from the first sound)")

    def test_four_times_the_speed_keeps_the_pitch_and_has_no_gap(self):
        # The fastest speed: each tone for a quarter of its time, at its own pitch.
        heard = self.listen("speed4", os.path.join(TONE_BOOK, "mp3-files"),
                            keys=("alt+t", "End") + ("Up",) * 3 + ("ctrl+Up",) * 30 + ("Return",))
        self.assertTones(heard, [770, 990, 1210, 1430], 0.5)
        self.assertNoSilence(heard)

    @on_each_server
    def test_a_zipped_epub_through_its_overlays_from_mp3_into_aac_without_a_gap(self):
        # Enter on section 2: 2 and 3 from chapter one's MP3, then chapter two's AAC in MP4 (MP3
        # in the sanitizer build, whose GStreamer has no libav).
        heard = self.listen("epub", os.path.join(TONE_BOOK, "tones.epub"), title="Tones - Orvalle Daisy",
                            keys=("alt+t", "End") + ("Up",) * 4 + ("Return",))
        self.assertTones(heard, [550, 770, 990, 1210, 1430], 2.0)
        self.assertNoSilence(heard)

    def test_an_epub_is_read_through_its_back_matter_and_never_into_its_notes(self):
        # The contents name One and Two of chapter one, and the notes: reading on from One goes
        # through chapter two, which no entry names, to the book's end, and never into the notes
        # that stand between the chapters (their tone would be a.mp3's first, 330 Hz, again).
        heard = self.listen("back-matter", os.path.join(TONE_BOOK, "back-matter-epub"),
                            title="Tones - Orvalle Daisy", keys=("alt+t", "Home", "Return"))
        self.assertTones(heard, [330, 550, 770, 990, 1210, 1430], 2.0)
        self.assertNoSilence(heard)

    @on_each_server
    def test_pause_and_resume_lose_nothing(self):
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "mp3-files"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-pause.wav" % SERVER))
        try:
            player.keys("alt+t", "End", "Up", "Return")
            player.wait_status("Playing - Five")
            time.sleep(1.0)
            player.keys("space")
            player.wait_status("Paused - Five")
            time.sleep(1.0)
            player.keys("space")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        got = tones(heard, RATE, self.TONES)
        # Section 5 sounds in two parts with the pause between them, then section 6.
        self.assertEqual([f for f, _ in got], [1210, 1210, 1430], got)
        levels = loudness(heard, RATE)
        pauses = [s for s in silences(levels) if s[1] > ADDED_SILENCE_MS]
        self.assertEqual(len(pauses), 1, "one silence, the pause: %s" % pauses)
        self.assertGreater(pauses[0][1], 500, pauses)
        # Nothing played before the pause is played again or lost: the two sections sound for
        # their 4 s, measured on the 10 ms grid (a grain at each of the four edges: the first
        # sound, the pause's two ends, the last sound).
        loud = [i for i, level in enumerate(levels) if level >= SILENT]
        sounding = (loud[-1] + 1 - loud[0]) * 10 - pauses[0][1]
        self.assertAlmostEqual(sounding, 4000, delta=4 * GRAIN_MS, msg="ms of sound: %s" % got)

    def test_a_book_closed_in_the_middle_resumes_there(self):
        # Section 4 read for a second, and the player closed as the session closes it.
        book = os.path.join(TONE_BOOK, "mp3-files")
        player = Player("--print-status", book)
        try:
            player.keys("alt+t", "End", "Up", "Up", "Return")
            player.wait_status("Playing - Four")
            # Read on until Where Am I says a second of it is read (half a second at least): how
            # soon that is depends on how fast the machine is.
            deadline = time.monotonic() + 30
            while True:
                player.keys("ctrl+i")
                said = (player.status_line() or "").strip()
                if said.startswith("Four, section 4 of 6. 1 second read"):
                    break
                self.assertLess(time.monotonic(), deadline, "never a second into section 4: %r" % said)
                time.sleep(0.2)
        finally:
            player.quit()
        # Opened again, it stands paused at the place; Space reads on: the rest of section 4, then
        # 5 and 6.
        heard = self.listen("resume", book, keep_places=True, title="Tones - Orvalle Daisy", keys=("space",))
        got = tones(heard, RATE, self.TONES)
        self.assertEqual([f for f, _ in got], [990, 1210, 1430], got)
        # At least half a second was read of its two: some 1.5 s or less of it is left to hear.
        self.assertLess(got[0][1], 1.65, "section 4 resumed where it was left, not from its start: %s" % got)
        self.assertNoSilence(heard)

    def test_a_narrated_book_with_a_file_a_section_has_only_its_own_silences(self):
        # The sample book: three sections spoken into an MP3 file each, played whole.
        heard = loudness(self.listen("narrated", "--play", SAMPLE_BOOK), RATE)
        # Each file decoded as the player decodes it, as loud as it plays it (its volume is 50).
        own = [decoded_loudness(os.path.join(SAMPLE_BOOK, name + ".mp3"), os.path.join(self.folder, name + ".wav"), 0.5)
               for name in ("s01", "s02", "s03")]
        files = own[0] + own[1] + own[2]
        first_sound = next(i for i, level in enumerate(files) if level >= SILENT) * 10
        changes = [len(own[0]) * 10 - first_sound, (len(own[0]) + len(own[1])) * 10 - first_sound]
        heard_silences, own_silences = silences(heard), silences(files)
        for change in changes:
            self.assertLessEqual(silence_at(heard_silences, change),
                                 silence_at(own_silences, change) + ADDED_SILENCE_MS + GRAIN_MS,
                                 "the silence at the change of file %d ms after the first sound" % change)
        # Nothing added and nothing lost anywhere: the book lasts as long as its files.
        loud = [i for i, level in enumerate(heard) if level >= SILENT]
        own_loud = [i for i, level in enumerate(files) if level >= SILENT]
        self.assertAlmostEqual((loud[-1] - loud[0]) * 10, (own_loud[-1] - own_loud[0]) * 10,
                               delta=2 * ADDED_SILENCE_MS + GRAIN_MS, msg="from the first sound to the last, ms")

    # The tones of the book "skip-tones", two seconds each: text, a page number, two table cells, a
    # note reference, its note, a sidebar, text.
    SKIP_TONES = [330, 550, 770, 990, 1210, 1430, 1650, 1870]

    def assertSkipTones(self, heard, expected):
        got = tones(heard, RATE, self.SKIP_TONES)
        self.assertEqual([f for f, _ in got], expected, "the tones heard, in order: %s" % got)
        for frequency, length in got[1:-1]:
            self.assertAlmostEqual(length, 2.0, delta=0.05, msg="how long %d Hz sounded: %s" % (frequency, got))

    def test_skipped_structures_are_not_heard_and_the_rest_follows_without_a_gap(self):
        book = os.path.join(TONE_BOOK, "skip-tones")
        cases = [({}, self.SKIP_TONES),
                 ({"pagenumber": True}, [330, 770, 990, 1210, 1430, 1650, 1870]),
                 ({"note": True, "sidebar": True}, [330, 550, 770, 990, 1870]),
                 ({"pagenumber": True, "note": True, "sidebar": True, "prodnote": True}, [330, 770, 990, 1870])]
        for skip, expected in cases:
            with self.subTest(skip=skip):
                heard = self.listen("skip-%s" % "-".join(sorted(skip)), book, keys=("alt+t", "Return"), skip=skip)
                self.assertSkipTones(heard, expected)
                self.assertNoSilence(heard)

    def test_page_numbers_turned_off_in_the_skip_menu_while_heard(self):
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "skip-tones"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-skip-menu.wav" % SERVER))
        try:
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            player.keys("alt+k", "p")  # Skip > Page Numbers, during the first tone
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        got = tones(heard, RATE, self.SKIP_TONES)
        # The reading goes on from where it is with what is read now: the tone heard as the menu
        # was used may be cut there for a moment.
        heard_in_order = [f for i, (f, _) in enumerate(got) if i == 0 or got[i - 1][0] != f]
        self.assertEqual(heard_in_order, [330, 770, 990, 1210, 1430, 1650, 1870], got)

    def keyed(self, name, tone, after, keys):
        """Reads skip-tones from its start and types `keys` `after` seconds into `tone`, as heard:
        the time since the status said "Playing" is not what was heard when the start is slow,
        as in the sanitizer build."""
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "skip-tones"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-%s.wav" % (SERVER, name)))
        try:
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            recording.wait_for_tone(tone, self.SKIP_TONES)
            time.sleep(after)
            player.keys(*keys)
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        return heard

    def test_leaving_a_table_goes_on_with_what_follows_it(self):
        # Ctrl+E in the middle of the table (its two cells sound from 4 to 8 s): the rest of it is
        # not heard, and what follows it is.
        heard = self.keyed("leave-table", 770, 1.5, ("ctrl+e",))
        got = tones(heard, RATE, self.SKIP_TONES)
        self.assertEqual([f for f, _ in got if f not in (770, 990)], [330, 550, 1210, 1430, 1650, 1870], got)
        self.assertLess(sum(length for f, length in got if f in (770, 990)), 3.5, "the table was left: %s" % got)
        self.assertNoSilence(heard, commands=1)

    def test_the_cell_below_in_a_table_is_heard_at_once(self):
        # Ctrl+Alt+Down half a second into the table's first cell (its column of two): the cell
        # below is read from there, and the reading goes on after it.
        heard = self.keyed("table-cell", 770, 0.5, ("ctrl+alt+Down",))
        got = tones(heard, RATE, self.SKIP_TONES)
        self.assertEqual([f for f, _ in got], self.SKIP_TONES, got)
        self.assertLess(dict(got)[770], 1.5, "the first cell was left for the one below: %s" % got)
        self.assertGreater(dict(got)[990], 1.8, "the cell below was read from its start: %s" % got)
        self.assertNoSilence(heard, commands=1)

    def test_a_note_asked_for_is_read_and_the_reading_comes_back(self):
        # Ctrl+N in the sidebar, the phrase after the note: the note again, then the reading goes
        # on after its reference, past the note.
        heard = self.keyed("note", 1650, 1.0, ("ctrl+n",))
        got = tones(heard, RATE, self.SKIP_TONES)
        self.assertEqual([f for f, _ in got], [330, 550, 770, 990, 1210, 1430, 1650, 1430, 1650, 1870], got)
        # Into the note is the key's jump; back out of it the reading goes on in the file.
        self.assertNoSilence(heard, commands=1)

    def test_a_word_found_in_the_text_is_read_from_there(self):
        # Find in Book during the first tone: the phrase whose text is "7" (the sidebar) and what
        # follows it are heard, and nothing between.
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "skip-tones"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-find.wav" % SERVER))
        try:
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            # The search is made once the reading is under way, a second into the first tone.
            # (Opened within its first 200 ms, the dialog is followed by about a second of
            # silence until the jump: not yet understood, and not what this test is about.)
            time.sleep(1.0)
            player.keys("ctrl+f")
            player.wait_active("Find in Book")  # its field has the focus as it comes up
            player.dialog_keys("7", "Return", "alt+r", "Return")
            player.wait_status("Found in One: 7.")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        got = [f for f, _ in tones(heard, RATE, self.SKIP_TONES)]
        # The dialog takes a moment: the reading may have gone on into the second tone by then.
        self.assertIn(1650, got)
        jumped = got.index(1650)
        self.assertEqual(got[:jumped], self.SKIP_TONES[:jumped], got)
        self.assertLessEqual(jumped, 2, got)
        self.assertEqual(got[jumped:], [1650, 1870], got)
        self.assertNoSilence(heard, commands=1)

    def test_a_recorded_book_read_with_speech_and_back_to_its_recording(self):
        # Ctrl+Shift+R in section 2: its text and what follows are spoken (captured; each takes a
        # second), and no tone sounds meanwhile; Ctrl+Shift+R again: the recording goes on from
        # the phrase then being spoken, to the end.
        spoken = os.path.join(ARTIFACTS, "%s-spoken.txt" % SERVER)
        dispatcher = start_dispatcher(spoken, ARTIFACTS, seconds=1.0)
        self.addCleanup(os.environ.pop, "SPEECHD_ADDRESS", None)
        self.addCleanup(stop, dispatcher)

        def said():
            with open(spoken, encoding="utf-8") as f:
                return [line.strip() for line in f if line.strip()]

        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "mp3-files"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-read-with-speech.wav" % SERVER))
        try:
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            recording.wait_for_tone(550, self.TONES)
            time.sleep(0.5)
            player.keys("ctrl+shift+r")
            wait_for(lambda: len(said()) >= 2, what="two phrases spoken")
            player.keys("ctrl+shift+r")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        texts = said()
        self.assertEqual(texts, [str(n) for n in range(2, 2 + len(texts))], "spoken")
        last = int(texts[-1])
        got = tones(heard, RATE, self.TONES)
        self.assertEqual([f for f, _ in got], [330, 550] + self.TONES[last - 1:], got)
        # While the text was spoken the recording was not heard, and once back it goes on without
        # a gap.
        found = silences(loudness(heard, RATE))
        self.assertTrue(any(length >= 900 for _, length in found), "no silence while spoken: %s" % found)
        self.assertEqual(len([s for s in found if s[1] > ADDED_SILENCE_MS]), 1, found)

    def test_the_sleep_timer_fades_the_reading_out_and_pauses_it(self):
        # A minute of the timer lasts 0.8 s here: 15 minutes end 12 s after it is set, within the
        # book's 16 s of tones of one loudness. The last 10 s fade to nothing; then it is paused.
        os.environ["ORVALLE_SLEEP_MINUTE_SECONDS"] = "0.8"
        self.addCleanup(os.environ.pop, "ORVALLE_SLEEP_MINUTE_SECONDS")
        player = Player("--print-status", os.path.join(TONE_BOOK, "skip-tones"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-sleep.wav" % SERVER))
        try:
            time.sleep(2)  # the recording under way before the first sound, also on PulseAudio
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            player.keys("ctrl+shift+z")
            player.wait_status("The reading pauses in 15 minutes.")
            # A minute before the end (0.8 s here, within the fade), it is said.
            player.wait_status("The reading pauses in one minute.", timeout=20)
            player.wait_status("Sleep timer: the reading is paused; your place is kept.", timeout=5)
            time.sleep(2)
        finally:
            player.quit()
            heard = recording.stop()
        levels = loudness(heard, RATE)
        loud = [i for i, level in enumerate(levels) if level >= SILENT]
        last = loud[-1]
        self.assertTrue(all(level < SILENT for level in levels[last + 1:]), "heard again after the pause")
        self.assertGreater(len(levels) - last, 150, "paused, silent to the end")
        # Paused before the book's end: its last tones (14 to 16 s) are never heard.
        got = [f for f, _ in tones(heard, RATE, self.SKIP_TONES)]
        self.assertNotIn(1870, got)
        # Each second of the last ten is quieter than the one before, from the volume heard
        # before the fade (no jump as it starts) to near none.
        seconds = [sum(levels[last - 100 * (s + 1):last - 100 * s]) / 100 for s in range(11)][::-1]
        full = seconds[0]
        seconds = [level / full for level in seconds]
        self.assertGreater(seconds[1], 0.8, seconds)
        self.assertLess(seconds[-1], 0.2, seconds)
        self.assertTrue(all(b < a + 0.03 for a, b in zip(seconds, seconds[1:])), "not a fade: %s" % seconds)

    def test_the_sleep_timer_at_the_end_of_a_section_pauses_before_the_next(self):
        # Set while One plays (2 s): One fades out as it ends, and Two is never heard.
        player = Player("--print-status", os.path.join(TONE_BOOK, "mp3-files"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-sleep-section.wav" % SERVER))
        try:
            player.keys("alt+t", "Home", "Return")
            player.wait_status("Playing - One")
            player.keys(*["ctrl+shift+z"] * 6)
            player.wait_status("The reading pauses at the end of this section.")
            player.wait_status("Sleep timer: the reading is paused; your place is kept.", timeout=10)
            time.sleep(1.5)
        finally:
            player.quit()
            heard = recording.stop()
        got = tones(heard, RATE, self.TONES)
        self.assertEqual([f for f, _ in got], [330], got)

    def test_mountains_skip_with_page_numbers_off_and_on(self):
        if not os.path.isdir(BOOKS):
            if os.environ.get("CI"):
                self.fail("books missing: ../shared/books")
            self.skipTest("the shared books are not beside the project")
        book = os.path.join(BOOKS, "daisy202", "Mountains_skip")
        # Section 1.1 (the book's fifth) is read from bagw001B.mp3: its second phrase from 6.269
        # s to 16.422 s, then the page number "2" (0.9 s, to 17.314), then text again. The
        # reading starts at that phrase, where the reader's place was kept.
        own = decoded_loudness(os.path.join(book, "bagw001B.mp3"), os.path.join(self.folder, "bagw001B.wav"))
        start_at, page_at = 627, 1642  # in 10 ms steps into the file
        page = int(round((17.314 - 16.422) * 100))
        for skip_pages in (True, False):
            with self.subTest(page_numbers_skipped=skip_pages):
                suite.new_reader()
                keep_place("skipdemo-amsterdam", section=4, clip=1)
                heard = loudness(self.listen("mountains-pages-%s" % ("off" if skip_pages else "on"), book,
                                             keys=("space",), seconds=16, keep_places=True,
                                             title="Climbing the Highest Mountain - Orvalle Daisy",
                                             skip={"pagenumber": True} if skip_pages else {}), RATE)
                # Where the phrase's start is in the recording: the lag at which its first 9 s
                # match best.
                start = next(i for i, level in enumerate(heard) if level >= SILENT)
                lag = max(range(max(0, start - 50), start + 1),
                          key=lambda l: correlation(heard[l:l + 900], own[start_at:start_at + 900]))
                # What is heard from the page number's place on: the file from the page number's
                # end when it was passed over, from its start when it was read.
                after = heard[lag + page_at - start_at:lag + page_at - start_at + 300]
                offset = max(range(-30, 120), key=lambda o: correlation(after, own[page_at + o:page_at + o + 300]))
                self.assertAlmostEqual(offset, page if skip_pages else 0, delta=5,
                                       msg="10 ms steps into the file where the sound after the page's place is")
                self.assertGreater(correlation(after, own[page_at + offset:page_at + offset + 300]), 0.9,
                                   "the section as heard matches its file")

    @on_each_server
    def test_the_desktops_media_controls_are_heard_as_the_keys_would_be(self):
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "mp3-files"))
        monitor = subprocess.Popen(["gdbus", "monitor", "--session", "--dest", MPRIS_NAME],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-mpris.wav" % SERVER))
        try:
            mpris(MPRIS_PLAYER + ".PlayPause")
            player.wait_status("Playing - One")
            recording.wait_for_tone(330, self.TONES)
            mpris(MPRIS_PLAYER + ".Next")
            player.wait_status("Playing - Two")
            recording.wait_for_tone(550, self.TONES)
            time.sleep(0.5)
            mpris(MPRIS_PLAYER + ".PlayPause")
            player.wait_status("Paused - Two")
            # What the desktop reads back is what the window shows.
            self.assertEqual(mpris_property("PlaybackStatus"), "(<'Paused'>,)")
            self.assertIn("'xesam:title': <'Two'>", mpris_property("Metadata"))
            time.sleep(1.0)
            mpris(MPRIS_PLAYER + ".PlayPause")
            player.wait_status("Playing - Two")
            mpris_property("Rate", "<2.0>")
            player.wait_status("Speed 2.0")
            self.assertEqual(mpris_property("Rate"), "(<2.0>,)")
            # Two seconds on from the start of Four: into Five. Four lasts a second at this speed,
            # less than the recording may lag behind: the status says when it starts.
            player.wait_status("Playing - Four")
            time.sleep(0.5)
            mpris(MPRIS_PLAYER + ".Seek", "2000000")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
            monitor.terminate()
            told = monitor.communicate(timeout=10)[0]
        got = tones(heard, RATE, self.TONES)
        self.assertEqual([f for f, _ in got], [330, 550, 550, 770, 990, 1210, 1430], got)
        # Three was read whole at twice the speed.
        self.assertAlmostEqual(got[3][1], 1.0, delta=0.05, msg="how long 770 Hz sounded: %s" % got)
        self.assertLess(got[4][1], 0.9, "Four was left by the seek: %s" % got)
        found = [s for s in silences(loudness(heard, RATE)) if s[1] > ADDED_SILENCE_MS]
        # The pause was held a second; the new stream at the change of speed, asked for just as
        # the reading went on again, can take half of that on a busy machine.
        held = [s for s in found if s[1] >= 900]
        self.assertEqual(len(held), 1, "one long silence, the pause: %s" % found)
        self.assertLess(held[0][1], 1600, "the pause lasts the second it was held: %s" % found)
        # The change of speed goes on in a new stream of the sound server: a moment of silence.
        self.assertLessEqual(len(found), 4, "the pause, and a moment's silence at Next, at the change of speed "
                             "and at the seek: %s" % found)
        for change in ("'PlaybackStatus': <'Playing'>", "'PlaybackStatus': <'Paused'>", "'Rate': <2.0>",
                       "'xesam:title': <'Two'>", "'xesam:title': <'Five'>", "Player.Seeked"):
            self.assertIn(change, told, "the desktop was told of each change")

    @on_each_server
    def test_a_quiet_book_made_louder_never_clips(self):
        # The volume to its top, +12 dB: the quiet tone (0.1 of full scale) is four times as
        # loud, and the loud one (0.9) is held below full scale by the limiter, still a sine.
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "quiet-loud"))
        recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-louder.wav" % SERVER), channels=2)
        try:
            player.keys("alt+v", "End")
            self.assertEqual(mpris_property("Volume"), "(<4.0>,)")
            player.keys("alt+t", "Home", "Return")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = recording.stop()
        start = next(i for i, x in enumerate(heard) if abs(x) > 0.05)
        quiet = heard[start + RATE // 5:start + RATE * 9 // 5]
        loud = heard[start + RATE * 11 // 5:start + RATE * 19 // 5]
        peak = lambda part: max(abs(x) for x in part)
        rms = lambda part: (sum(x * x for x in part) / len(part)) ** 0.5
        self.assertAlmostEqual(peak(quiet), 0.4, delta=0.04, msg="the quiet tone's peak")
        self.assertLess(peak(loud), 0.95, "the loud tone's peak")
        self.assertGreater(peak(loud), 0.8, "the loud tone's peak")
        self.assertAlmostEqual(peak(loud) / rms(loud), 2 ** 0.5, delta=0.05, msg="a clipped sine is flatter")

    def test_no_book_plays_louder_than_the_readers_volume(self):
        # Samples at 20 times full scale and infinite ones, at 10, 100 and 200 percent: nothing
        # past the reader's volume (the limiter's ceiling past 100), the infinite ones silence,
        # and a normal tone as loud as it is at 100.
        for volume in (0.1, 1.0, 2.0):
            with self.subTest(volume=volume):
                player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "wild-samples"))
                recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-wild-%d.wav" % (SERVER, volume * 100)),
                                      channels=2)
                try:
                    player.keys("alt+t")
                    mpris_property("Volume", "<%s>" % volume)
                    player.keys("Home", "Return")
                    self.assertEqual(player.finish(), 0)
                finally:
                    player.quit()
                    heard = recording.stop()
                start = next(i for i, x in enumerate(heard) if abs(x) > 0.02)
                part = lambda second: heard[start + RATE * second + RATE // 10:start + RATE * (second + 1) - RATE // 10]
                peak = lambda samples: max(abs(x) for x in samples)
                loud, normal = peak(part(0)), peak(part(2))
                if volume <= 1:
                    # Full scale at most, as loud as a tone at full scale is at this volume: twice
                    # the normal tone (half of full scale), whatever the server's own scale (the
                    # squared-off wave overshoots a little once resampled).
                    self.assertLessEqual(loud, 2 * normal * 1.25, "the loud samples' peak beside the normal tone's")
                    self.assertGreater(loud, 2 * normal * 0.8, "the loud samples are heard")
                else:
                    self.assertLess(loud, 0.95, "the loud samples held below full scale")
                self.assertLess(peak(part(1)), 0.02, "infinite samples are silence")
                if volume == 1.0:
                    self.assertAlmostEqual(normal, 0.5, delta=0.05, msg="a normal tone is as it is")

    def output_change(self, name, change):
        """Reads mp3-files from its start on the default output ("rec"), and has `change(player)`
        run once the second section is heard there; what the default and "other" (Headset) heard."""
        player = Player("--print-status", "--quit-at-end", os.path.join(TONE_BOOK, "mp3-files"))
        speakers = Recording(SERVER, os.path.join(ARTIFACTS, "%s-%s-speakers.wav" % (SERVER, name)))
        headset = Recording(SERVER, os.path.join(ARTIFACTS, "%s-%s-headset.wav" % (SERVER, name)), sink="other")
        try:
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            speakers.wait_for_tone(550, self.TONES)
            change(player, headset)
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = speakers.stop(), headset.stop()
        return [[f for f, _ in tones(sound, RATE, self.TONES)] for sound in heard]

    @on_each_server
    def test_a_change_of_output_device_moves_the_reading_and_is_kept(self):
        # To the headset during Two, back to the desktop's default during Four: each output hears
        # its part, and the headset is the reader's choice while it is chosen.
        config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
        kept = []

        def there_and_back(player, headset):
            player.keys("alt+c", "o", "1")  # Controls > Output Device > 1 Headset
            player.wait_status("Output: Headset.")
            with open(os.path.join(config, "orvalle-daisy", "choices.json"), encoding="utf-8") as chosen:
                kept.append(json.load(chosen).get("output"))
            headset.wait_for_tone(990, self.TONES)
            player.keys("alt+c", "o", "d")  # Desktop's Default
            player.wait_status("Output: the desktop's default.")
        speakers, headset = self.output_change("output", there_and_back)
        self.assertEqual(kept, ["other"], "the choice is kept")
        self.assertEqual(speakers[:2], [330, 550], speakers)
        self.assertEqual(speakers[-1], 1430, speakers)
        self.assertIn(770, headset)
        self.assertIn(990, headset)
        self.assertNotIn(770, speakers)
        self.assertEqual(sorted(set(speakers + headset)), self.TONES, (speakers, headset))

    @on_each_server
    def test_an_output_that_goes_away_hands_the_reading_to_the_default(self):
        module = subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=gone",
                                 "sink_properties=device.description=Earphones"],
                                check=True, capture_output=True, text=True).stdout.strip()
        # The session manager may make a new sink the default: the default stays the recorded one.
        subprocess.run(["pactl", "set-default-sink", "rec"], check=True)
        unloaded = []
        try:
            def away(player, headset):
                player.keys("alt+c", "o", "1")  # 1 Earphones, before Headset
                player.wait_status("Output: Earphones.")
                time.sleep(1.0)
                subprocess.run(["pactl", "unload-module", module], check=True)
                unloaded.append(True)
                player.wait_status("Earphones is gone: the reading goes on through the desktop's default output.")
            speakers, _ = self.output_change("output-gone", away)
        finally:
            if not unloaded:
                subprocess.run(["pactl", "unload-module", module])
        # Read on through the default to the end, nothing heard twice or lost but what the
        # earphones had.
        self.assertEqual(speakers[:2], [330, 550], speakers)
        self.assertEqual(speakers[-1], 1430, speakers)

    @on_each_server
    def test_a_kept_output_holds_from_the_start_and_takes_the_reading_again_when_it_comes_back(self):
        def earphones():
            return subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=gone",
                                   "sink_properties=device.description=Earphones"],
                                  check=True, capture_output=True, text=True).stdout.strip()
        loaded = [earphones()]
        self.addCleanup(lambda: [subprocess.run(["pactl", "unload-module", m]) for m in loaded if m])
        subprocess.run(["pactl", "set-default-sink", "rec"], check=True)
        book = os.path.join(TONE_BOOK, "mp3-files")
        chooser = Player("--print-status", book)
        try:
            chooser.keys("alt+c", "o", "1")  # 1 Earphones, before Headset
            chooser.wait_status("Output: Earphones.")
        finally:
            chooser.quit()
        player = Player("--print-status", "--quit-at-end", book, keep_places=True)
        first = Recording(SERVER, os.path.join(ARTIFACTS, "%s-kept-earphones.wav" % SERVER), sink="gone")
        speakers = Recording(SERVER, os.path.join(ARTIFACTS, "%s-kept-speakers.wav" % SERVER))
        back = None
        try:
            player.keys("alt+t", "Return")
            player.wait_status("Playing - One")
            first.wait_for_tone(550, self.TONES)
            subprocess.run(["pactl", "unload-module", loaded.pop()], check=True)
            player.wait_status("Earphones is gone: the reading goes on through the desktop's default output.")
            # Heard there for a moment, not only its first frames, before the earphones return.
            speakers.wait_for_tone(770, self.TONES, lasting=0.3)
            loaded.append(earphones())
            back = Recording(SERVER, os.path.join(ARTIFACTS, "%s-kept-back.wav" % SERVER), sink="gone")
            player.wait_status("Output: Earphones.")
            self.assertEqual(player.finish(), 0)
        finally:
            player.quit()
            heard = [[f for f, _ in tones(r.stop(), RATE, self.TONES)] for r in (first, speakers, back) if r]
        self.assertEqual(heard[0][:2], [330, 550], "the kept output from the first tone: %s" % heard)
        self.assertNotIn(330, heard[1], "nothing on the default before the earphones went: %s" % heard)
        self.assertIn(770, heard[1], heard)
        self.assertEqual(heard[2][-1], 1430, "the earphones again once back, to the end: %s" % heard)
        self.assertNotIn(1430, heard[1], heard)

    def test_a_book_borrowed_from_an_online_library_is_heard(self):
        # Borrowed by keys from a real DAISY Online server on 127.0.0.1, then read: the first
        # section as its recording sounds.
        kados = os.path.join(os.path.dirname(BOOKS), "servers", "kados")
        if shutil.which("php") is None or not os.path.isdir(kados):
            if os.environ.get("CI"):
                self.fail("php or the library server is missing")
            self.skipTest("php or the library server is missing")
        state = tempfile.mkdtemp(dir=self.folder)
        port = free_port()
        started = subprocess.run(["bash", os.path.join(kados, "start.sh"), str(port), state],
                                 capture_output=True, text=True, timeout=60, check=True)
        self.addCleanup(os.kill, int(started.stdout.split()[0].split("=")[1]), 15)
        url = started.stdout.split()[1].split("=", 1)[1]
        keyring = suite.start_keyring()
        if keyring:
            self.addCleanup(os.kill, keyring, 15)
        own = decoded_loudness(os.path.join(BOOKS, "daisy202", "Mountains_skip", "bagw0019.mp3"),
                               os.path.join(self.folder, "bagw0019.wav"))

        def window(title):
            wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                            capture_output=True).returncode == 0, what="the window %r" % title)

        def type_text(text):
            subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)

        empty = tempfile.mkdtemp(dir=self.folder)
        player = Player("--print-status", empty)
        recording = None
        try:
            player.keys("ctrl+l")
            window("Online Library")
            type_text(url)
            player.dialog_keys("Tab")
            type_text("kolibre")
            player.dialog_keys("Tab")
            type_text("kolibre")
            player.dialog_keys("Return")
            window("Terms of Service")
            player.dialog_keys("Return")
            player.wait_status("Logged on. 1 book on your bookshelf.")
            player.dialog_keys("Return")
            player.wait_status("Climbing the Highest Mountain downloaded.")
            window("Climbing the Highest Mountain - Orvalle Daisy")
            recording = Recording(SERVER, os.path.join(ARTIFACTS, "%s-borrowed.wav" % SERVER))
            player.keys("alt+t", "Home", "Return")
            player.wait_status("Playing - Climbing the Highest Mountain")
            time.sleep(6)
        finally:
            player.quit()
            heard = loudness(recording.stop(), RATE) if recording else []
        # Its first section is the first 2.035 s of bagw0019.mp3; the next one is read from
        # another place.
        start = next(i for i, level in enumerate(heard) if level >= SILENT)
        lag = max(range(max(0, start - 50), start + 1), key=lambda l: correlation(heard[l:l + 190], own[:190]))
        self.assertGreater(correlation(heard[lag:lag + 190], own[:190]), 0.9,
                           "the borrowed book's first section as heard matches its recording")

    def test_a_cd_images_tracks_in_a_row(self):
        heard = self.listen("cd", "--play", CD_IMAGE)
        got = tones(heard, RATE, [220, 440, 660])
        self.assertEqual([f for f, _ in got], [220, 440, 660], got)
        self.assertAlmostEqual(got[1][1], 1.0, delta=0.05, msg=got)
        self.assertNoSilence(heard)


def chosen_tests(bound, part):
    """The names of the tests that --server-bound and --part N/M choose, in unittest's order (by
    name)."""
    names = unittest.TestLoader().getTestCaseNames(Heard)
    if bound:
        names = [name for name in names if getattr(getattr(Heard, name), "on_each_server", False)]
    if part:
        share, shares = (int(n) for n in part.split("/"))
        if not 1 <= share <= shares:
            raise SystemExit("--part N/M: N from 1 to M, not %s" % part)
        names = names[share - 1::shares]
    return ["Heard." + name for name in names]


if __name__ == "__main__":
    arguments, bound, part = [], False, None
    given = iter(sys.argv[1:])
    for argument in given:
        if argument == "--server-bound":
            bound = True
        elif argument == "--part":
            part = next(given)
        else:
            arguments.append(argument)
    if bound or part:
        arguments += chosen_tests(bound, part)
    sys.argv[1:] = arguments
    suite.main()
