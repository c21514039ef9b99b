#!/usr/bin/python3
"""The installed player as a blind reader meets it: read only through the accessibility tree
(AT-SPI), driven only by keys (xdotool), playing real books and a CD image with GStreamer."""
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest
import zipfile

import pyatspi

import suite

PREFIX = os.environ["ORVALLE_PREFIX"]
BOOKS = os.environ["ORVALLE_BOOKS"]
CD_IMAGE = os.environ["ORVALLE_CD_IMAGE"]
ARTIFACTS = os.environ["ORVALLE_ARTIFACTS"]
BROCHURE = os.path.join(BOOKS, "daisy202", "1Brochure-DAISY-Consortium")
DAISY3 = os.path.join(BOOKS, "daisy3", "dontworrybehappy")
SAMPLE_BOOK = os.path.join(PREFIX, "share", "orvalle-daisy", "sample-book")


def wait_for(condition, timeout=15.0, what="condition"):
    """Polls `condition` until it returns something true; fails after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = condition()
            if value:
                return value
        except Exception as error:  # the tree changes under us while a window is built
            last_error = error
        time.sleep(0.1)
    raise AssertionError("timed out waiting for %s (%s)" % (what, last_error))


def descendants(node):
    stack = [node]
    while stack:
        current = stack.pop()
        yield current
        try:
            children = [current.getChildAtIndex(i) for i in range(current.childCount)]
        except Exception:
            continue
        stack.extend(reversed([c for c in children if c is not None]))


def find(node, role, name=None):
    for candidate in descendants(node):
        try:
            if candidate.getRole() == role and (name is None or candidate.name == name):
                return candidate
        except Exception:
            pass
    return None


def has_state(node, state):
    return node.getState().contains(state)


def wait_for_display():
    """The virtual display takes a moment to accept connections after xvfb-run starts."""
    wait_for(lambda: subprocess.run(["xdotool", "getdisplaygeometry"], capture_output=True).returncode == 0,
             what="the virtual display")


class Player:
    """The installed OrvalleDaisy on the given discs."""

    def __init__(self, *discs, fresh=True):
        if fresh:
            suite.new_reader()
        env = dict(os.environ)
        env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QUILLO_AUDIO_SINK="fakesink sync=true",
                   QUILLO_CD_DRIVES="")
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("QUILLO_DISC_ARGUMENTS", None)
        # Started once: a player that exits now (a crash, a sanitizer's abort) fails the test with
        # what it wrote. Only a display that refused the connection, as a virtual display just
        # started may, is waited for and the player started again.
        for attempt in range(3):
            wait_for_display()
            self.errors = tempfile.NamedTemporaryFile(prefix="player-", suffix=".log", dir=ARTIFACTS, delete=False)
            self.process = subprocess.Popen([os.path.join(PREFIX, "bin", "OrvalleDaisy"), *discs], env=env,
                                            stdout=subprocess.DEVNULL, stderr=self.errors)
            try:
                self.app = wait_for(lambda: self._application() or self.process.poll() is not None,
                                    what="the player on the accessibility bus")
            except AssertionError:
                self.process.kill()
                self.process.wait()
                raise
            if self.process.poll() is None or "could not connect to display" not in self.stderr() or attempt == 2:
                break
            time.sleep(2)
        if self.process.poll() is not None:
            raise AssertionError("the player exited with %s:\n%s" % (self.process.returncode, self.stderr()))
        self.frame = wait_for(lambda: find(self.app, pyatspi.ROLE_FRAME), what="the main window")
        self.window = wait_for(self._window_id, what="the X window")

    def stderr(self):
        with open(self.errors.name, encoding="utf-8", errors="replace") as log:
            return log.read()[-4000:]

    def _application(self):
        if self.process.poll() is not None:
            return None
        for app in pyatspi.Registry.getDesktop(0):
            if app is not None and app.name == "OrvalleDaisy" and app.get_process_id() == self.process.pid:
                return app
        return None

    def _window_id(self):
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid), "--name", "Orvalle"],
                               capture_output=True, text=True)
        ids = found.stdout.split()
        return ids[-1] if ids else None

    def keys(self, *keys):
        """Types keys into the main window, one after the other."""
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.25)

    def type(self, text):
        """Types text into whatever has the focus."""
        subprocess.run(["xdotool", "type", "--delay", "20", text], check=True)
        time.sleep(0.25)

    def press(self, *keys):
        """Keys to whatever has the focus (a dialog), the main window not brought forward."""
        for key in keys:
            subprocess.run(["xdotool", "key", "--clearmodifiers", key], check=True)
            time.sleep(0.25)

    def dialog(self, name):
        """The application's dialog of that name, once it is shown."""
        return wait_for(lambda: find(self.app, pyatspi.ROLE_DIALOG, name), what="the %r dialog" % name)

    def open_by_keys(self, path):
        """File > Open Book, the path typed in the dialog's file name, Enter."""
        self.keys("alt+f", "o")
        dialog = self.dialog("Open Book")
        wait_for(lambda: find(dialog, pyatspi.ROLE_TEXT) is not None, what="the file name field")
        self.type(path)
        suite.enter_in_file_dialog(self.process.pid, self.press, "Open Book")

        def shown():
            try:
                return has_state(dialog, pyatspi.STATE_SHOWING)
            except Exception:  # gone from the tree
                return False
        wait_for(lambda: not shown(), what="the dialog closed")

    def control(self, role, name=None):
        return wait_for(lambda: find(self.frame, role, name), what="%s %r" % (role, name))

    def status(self):
        bar = self.control(pyatspi.ROLE_STATUS_BAR)
        label = find(bar, pyatspi.ROLE_LABEL)
        return label.name if label is not None else ""

    def wait_status(self, expected, timeout=15.0):
        return wait_for(lambda: self.status() == expected, timeout, what="status %r (now %r)" % (expected, self.status()))

    def text(self):
        pane = self.control(pyatspi.ROLE_TEXT, "Text")
        return pane.queryText().getText(0, -1)

    def focused(self):
        for node in descendants(self.frame):
            try:
                if has_state(node, pyatspi.STATE_FOCUSED):
                    return node
            except Exception:
                pass
        return None

    def close(self):
        """Leaves through File > Exit, as a reader would, and returns the exit status (under
        LeakSanitizer a leak makes it non-zero)."""
        if self.process.poll() is None:
            try:
                self.keys("Escape", "alt+f", "x")
                self.process.wait(20)
            except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
                stuck = suite.threads(self.process.pid)
                self.process.terminate()
                try:
                    self.process.wait(10)
                except subprocess.TimeoutExpired:
                    self.process.kill()
                    self.process.wait()
                return "did not exit; its threads:\n%s\nwhat it wrote:\n%s" % (stuck, self.stderr())
        if self.process.returncode != 0:
            return "%s:\n%s" % (self.process.returncode, self.stderr())
        return self.process.returncode


class AccessibilityTree(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.player = Player(BROCHURE)
        cls.player.control(pyatspi.ROLE_LIST_ITEM, "Vision, level 2")  # the book is loaded

    @classmethod
    def tearDownClass(cls):
        status = cls.player.close()
        if status != 0:
            raise AssertionError("the player ended with %s" % status)

    def test_every_control_has_a_role_and_a_name(self):
        p = self.player
        self.assertEqual(p.frame.name, "DAISY: A GLOBAL EFFORT TO PROVIDE ACCESSIBLE INFORMATION - Orvalle Daisy")
        self.assertIsNotNone(p.control(pyatspi.ROLE_LIST, "Tracks"))
        for button in ("Previous", "Play", "Next", "Stop", "Pause"):
            self.assertIsNotNone(p.control(pyatspi.ROLE_PUSH_BUTTON, button), button)
        slider = p.control(pyatspi.ROLE_SLIDER, "Volume")
        value = slider.queryValue()
        self.assertEqual((value.minimumValue, value.maximumValue, value.currentValue), (0, 400, 50))
        self.assertIn("percent", slider.description)
        self.assertIsNotNone(p.control(pyatspi.ROLE_TEXT, "Text"))
        self.assertEqual(p.control(pyatspi.ROLE_STATUS_BAR).name, "Status")

    def test_menus_and_entries_with_their_access_keys(self):
        p = self.player
        expected = {"File": ["Open Book...", "Open Book Folder...", "Online Library...", "Recent Books",
                             "No books opened yet", "Exit"],
                    "Controls": ["Previous", "Play", "Next", "Stop", "Pause", "Volume", "Faster",
                                 "Slower", "Normal Speed", "Sleep Timer", "Next Choice", "Off", "15 Minutes",
                                 "30 Minutes", "45 Minutes", "60 Minutes", "90 Minutes", "End of Section",
                                 "Output Device", "Desktop's Default"],
                    "View": ["Zoom In", "Zoom Out", "Normal Size", "Text Appearance...", "Show Bookmarks in Text",
                             "Read Image Descriptions"],
                    "Go": ["Next Phrase", "Previous Phrase", "Forward 10 Seconds", "Back 10 Seconds", "Next Heading",
                           "Previous Heading", "Heading Level", "Level 1", "Level 2", "Level 3", "Level 4", "Level 5",
                           "Level 6 (All Headings)", "Next Page", "Previous Page", "Go to Page...",
                           "Go to Time in Section...", "Go to Time in Book...", "Back", "Forward", "Find in Book...",
                           "Find Next", "Find Previous", "Text Structure", "Next Heading in Text",
                           "Previous Heading in Text", "Next Link in Text", "Previous Link in Text",
                           "Next List in Text", "Previous List in Text", "Next Table in Text",
                           "Previous Table in Text", "Next Note Reference in Text",
                           "Previous Note Reference in Text", "Read from Here", "Table Rows and Columns",
                           "Next Cell in Row", "Previous Cell in Row", "Next Cell in Column",
                           "Previous Cell in Column", "First Cell", "Last Cell", "Read Selection",
                           "Read Image Description", "Where Am I"],
                    "Bookmarks": ["Set Bookmark", "Bookmarks...", "Next Bookmark", "Previous Bookmark",
                                  "Export Bookmarks...", "Remember My Place", "Forget This Book"],
                    # The book marks its pages: page numbers are the one kind it can skip.
                    "Skip": ["Page Numbers", "Book's Choice", "Leave Structure", "Read Note"],
                    "Voice": ["Speech Settings...", "Read with Synthetic Speech",
                              "Pauses After Headings and Paragraphs", "None", "Short", "Long"],
                    "Help": ["Manual", "About", "Key Describer"]}
        bar = p.control(pyatspi.ROLE_MENU_BAR)
        menus = [bar.getChildAtIndex(i) for i in range(bar.childCount)]
        self.assertEqual([m.name for m in menus], list(expected))
        for menu in menus:
            entries = [e for e in descendants(menu) if e.getRole() == pyatspi.ROLE_MENU_ITEM and e is not menu]
            names = [e.name.split("\t")[0] for e in entries if e.name != menu.name]
            self.assertEqual(names, expected[menu.name])
            for entry in [menu] + entries:
                bindings = entry.queryAction().getKeyBinding(0) if entry.queryAction().nActions else ""
                self.assertTrue(bindings, "no access key for %r" % entry.name)

    def test_list_items_are_readable_and_the_selected_one_is_reported(self):
        p = self.player
        tracks = p.control(pyatspi.ROLE_LIST, "Tracks")
        items = [tracks.getChildAtIndex(i) for i in range(tracks.childCount)]
        self.assertEqual(len(items), 32)
        self.assertEqual(items[4].name, "Vision, level 2")
        p.keys("alt+t", "Down", "Down")
        wait_for(lambda: has_state(tracks.getChildAtIndex(2), pyatspi.STATE_SELECTED), what="entry 3 selected")
        selected = [item.name for item in items if has_state(item, pyatspi.STATE_SELECTED)]
        self.assertEqual(selected, ["1"])

    def test_access_keys_move_the_focus(self):
        p = self.player
        controls = {"Volume": p.control(pyatspi.ROLE_SLIDER, "Volume"), "Text": p.control(pyatspi.ROLE_TEXT, "Text"),
                    "Tracks": p.control(pyatspi.ROLE_LIST, "Tracks")}

        def focused():
            return [name for name, control in controls.items() if has_state(control, pyatspi.STATE_FOCUSED)]

        for keys, name in (("alt+v", "Volume"), ("alt+x", "Text"), ("alt+t", "Tracks")):
            p.keys(keys)
            wait_for(lambda: focused() == [name], what="focus on %s after %s (now %s)" % (name, keys, focused()))


class ReadingSession(unittest.TestCase):
    def setUp(self):
        self.player = None

    def tearDown(self):
        if self.player is not None:
            self.assertEqual(self.player.close(), 0, "File > Exit ends the player cleanly")

    def test_a_keyboard_only_reading_session_on_a_real_book(self):
        p = self.player = Player(BROCHURE)
        p.control(pyatspi.ROLE_LIST_ITEM, "Vision, level 2")
        events = []
        def listener(event):
            if event.source.getRole() == pyatspi.ROLE_LABEL:
                events.append(event.source.name)
        pyatspi.Registry.registerEventListener(listener, "object:property-change:accessible-name")
        try:
            second = "DAISY: A Global Effort to Provide Accessible Information"
            p.keys("alt+t", "Down", "Return")
            p.wait_status("Playing - " + second)
            # The whole section, from its heading on.
            wait_for(lambda: p.text().startswith(second + "\n"), what="the section's text (now %r)" % p.text())
            self.screenshot()
            p.keys("space")
            p.wait_status("Paused - " + second)
            p.keys("space")
            p.wait_status("Playing - " + second)
            # Keys meant for the menu bar stay there: Alt, then Escape leaves the bar, and
            # nothing stops.
            p.keys("alt", "Escape")
            time.sleep(1)
            self.assertEqual(p.status(), "Playing - " + second)
            p.keys("ctrl+Right")
            # The page section "1" lasts 0.7 s: its status may have given way to the next one's
            # before it is looked at, but not before it was announced.
            wait_for(lambda: "Playing - 1" in events or p.status() == "Playing - 1",
                     what="Playing - 1 (now %r)" % p.status())
            # Enter on the focused Stop button stops, and only that. (The page section "1" is
            # short: the reading may have gone on into the next section by then.)
            p.keys("alt+t", "Tab", "Tab", "Tab", "Tab")
            wait_for(lambda: has_state(p.control(pyatspi.ROLE_PUSH_BUTTON, "Stop"), pyatspi.STATE_FOCUSED),
                     what="the Stop button focused")
            p.keys("Return")
            stopped = wait_for(lambda: p.status() if p.status().startswith("Stopped - ") else None,
                               what="stopped (now %r)" % p.status())
            time.sleep(1)
            self.assertEqual(p.status(), stopped)
            p.keys("alt+t", "Home", "Down", "Down", "Down", "Down", "Return")
            p.wait_status("Playing - Vision", timeout=20)
        finally:
            pyatspi.Registry.deregisterEventListener(listener, "object:property-change:accessible-name")
        # Status changes reach the accessibility bus as events, so a screen reader can speak them
        # where the focus is. (The event names its source; the name is read when the event is
        # handled, by which time a quick later change may have replaced it.)
        for status in ("Paused - " + second, stopped, "Playing - Vision"):
            self.assertIn(status, events)

    def test_a_section_ends_into_the_next(self):
        # The sample book's sections are a few seconds of speech each; the reader presses Enter
        # once and the book reads on, the list following it.
        p = self.player = Player(SAMPLE_BOOK)
        tracks = p.control(pyatspi.ROLE_LIST, "Tracks")
        p.control(pyatspi.ROLE_LIST_ITEM, "Welcome")
        p.keys("alt+t", "Return")
        p.wait_status("Playing - Welcome")
        p.wait_status("Playing - Moving around the book", timeout=30)
        wait_for(lambda: has_state(tracks.getChildAtIndex(1), pyatspi.STATE_SELECTED), what="entry 2 selected")
        wait_for(lambda: p.text().startswith("Press Control"), what="the second section's text (now %r)" % p.text())

    def test_reading_commands_by_keys(self):
        # Speed, pages, headings, where am I and a bookmark, by keys alone, heard in the status.
        p = self.player = Player(BROCHURE)
        tracks = p.control(pyatspi.ROLE_LIST, "Tracks")
        p.control(pyatspi.ROLE_LIST_ITEM, "Vision, level 2")
        p.keys("alt+t", "Return")
        p.wait_status("Playing - DAISY: A GLOBAL EFFORT TO PROVIDE ACCESSIBLE INFORMATION")
        p.keys("ctrl+Up", "ctrl+Up")
        p.wait_status("Speed 1.2")
        p.keys("ctrl+Next")  # the next page: page 1, the third entry
        p.wait_status("Playing - 1")
        # Paused, so that the reading does not move on before the next key.
        p.keys("space")
        p.wait_status("Paused - 1")
        wait_for(lambda: has_state(tracks.getChildAtIndex(2), pyatspi.STATE_SELECTED), what="page 1 selected")
        p.keys("ctrl+1", "ctrl+h")  # the next chapter, over the level 2 headings
        p.wait_status("Playing - GENERAL OVERVIEW OF DAISY")
        p.keys("space")
        p.wait_status("Paused - GENERAL OVERVIEW OF DAISY")
        p.keys("ctrl+i")
        wait_for(lambda: p.status().startswith("GENERAL OVERVIEW OF DAISY, section 4 of ") and "Page 1." in p.status(),
                 what="where am I (now %r)" % p.status())
        p.keys("ctrl+b")
        wait_for(lambda: p.status().startswith("Bookmark set, GENERAL OVERVIEW OF DAISY, at "),
                 what="the bookmark (now %r)" % p.status())
        p.keys("ctrl+BackSpace")
        p.wait_status("Normal speed")

    def test_a_daisy3_book(self):
        # The shared DAISY 3 book: its points by their labels, its title in the caption, a
        # section read with its text from the DTBook, and phrase skips that cross into the next.
        p = self.player = Player(DAISY3)
        wait_for(lambda: p.frame.name == "Don't Worry, Be Happy Lyrics - Orvalle Daisy", what="the caption")
        tracks = p.control(pyatspi.ROLE_LIST, "Tracks")
        wait_for(lambda: [tracks.getChildAtIndex(i).name for i in range(tracks.childCount)] ==
                 ["Introductio, level 1", "Versa media, pre peripetum, level 1", "Culmen interludiaris, level 2",
                  "Concludio, level 1", "Repetitio ad nauseam, level 2", "Notes, level 1"], what="the book's sections")
        p.keys("alt+t", "Down", "Down", "Down", "Down", "Return")
        p.wait_status("Playing - Repetitio ad nauseam")
        wait_for(lambda: p.text().startswith("Repetitio ad nauseam\nDon't worry, be happy"), what="the section's text (now %r)" % p.text())
        p.keys(*["alt+Down"] * 8)
        p.wait_status("Playing - Notes")
        wait_for(lambda: p.text().startswith("Notes"), what="the next section's text (now %r)" % p.text())

    def test_books_opened_by_keys_alone(self):
        # From the sample book: File > Open Book, a DAISY 3 package file by its path, read; then a
        # zipped copy of a shared book, whose book lies in a folder inside the archive, read too.
        work = tempfile.mkdtemp(prefix="opened-", dir=ARTIFACTS)
        archive = os.path.join(work, "Brochure copy.zip")
        with zipfile.ZipFile(archive, "w") as zipped:
            for name in sorted(os.listdir(BROCHURE)):
                zipped.write(os.path.join(BROCHURE, name), "Brochure/" + name)
        p = self.player = Player(SAMPLE_BOOK)
        p.control(pyatspi.ROLE_LIST_ITEM, "Welcome")
        p.open_by_keys(os.path.join(DAISY3, "06-speechgen.opf"))
        wait_for(lambda: p.frame.name == "Don't Worry, Be Happy Lyrics - Orvalle Daisy", what="the DAISY 3 book's caption")
        p.keys("alt+t", "Return")
        p.wait_status("Playing - Introductio")
        p.open_by_keys(archive)
        wait_for(lambda: p.frame.name.endswith(" - Orvalle Daisy") and "Happy" not in p.frame.name,
                 what="the zipped book's caption (now %r)" % p.frame.name)
        p.control(pyatspi.ROLE_LIST_ITEM, "Vision, level 2")
        p.keys("alt+t", "Down", "Return")
        p.wait_status("Playing - DAISY: A Global Effort to Provide Accessible Information")
        # The unpacked copy is in the cache, not beside the archive.
        self.assertEqual(os.listdir(work), ["Brochure copy.zip"])

    def test_manual_and_about_box(self):
        p = self.player = Player(BROCHURE)
        p.control(pyatspi.ROLE_LIST_ITEM, "Vision, level 2")
        p.keys("alt+h", "m")
        manual = wait_for(lambda: find(p.app, pyatspi.ROLE_DIALOG, "Orvalle Daisy Help") or
                          find(p.app, pyatspi.ROLE_FRAME, "Orvalle Daisy Help"), what="the manual window")
        text = wait_for(lambda: find(manual, pyatspi.ROLE_TEXT, "Manual"), what="the manual's text")
        wait_for(lambda: "Ctrl+Right" in text.queryText().getText(0, -1), what="the manual read")
        wait_for(lambda: has_state(text, pyatspi.STATE_FOCUSED), what="focus in the manual")
        subprocess.run(["xdotool", "key", "Escape"], check=True)
        wait_for(lambda: find(p.app, pyatspi.ROLE_DIALOG, "Orvalle Daisy Help") is None and
                 find(p.app, pyatspi.ROLE_FRAME, "Orvalle Daisy Help") is None, what="the manual closed")

        p.keys("alt+h", "a")
        about = wait_for(lambda: find(p.app, pyatspi.ROLE_DIALOG, "Orvalle Daisy") or
                         find(p.app, pyatspi.ROLE_ALERT, "Orvalle Daisy"), what="the About box")
        labels = [n.name for n in descendants(about) if n.getRole() == pyatspi.ROLE_LABEL]
        self.assertTrue(any("Orvalle Daisy and CD Player" in l and "1.0" in l for l in labels), labels)
        subprocess.run(["xdotool", "key", "Return"], check=True)
        wait_for(lambda: find(p.app, pyatspi.ROLE_DIALOG, "Orvalle Daisy") is None and
                 find(p.app, pyatspi.ROLE_ALERT, "Orvalle Daisy") is None, what="the About box closed")

    def test_an_audio_cd_image(self):
        p = self.player = Player(CD_IMAGE)
        wait_for(lambda: p.frame.name == "Audio CD - Orvalle CD Player", what="the CD caption")
        tracks = p.control(pyatspi.ROLE_LIST, "Tracks")
        wait_for(lambda: [tracks.getChildAtIndex(i).name for i in range(tracks.childCount)] ==
                 ["Track 1", "Track 2", "Track 3"], what="three tracks")
        p.keys("alt+t", "Down", "Return")
        p.wait_status("Playing - Track 2")
        p.wait_status("Playing - Track 3", timeout=10)

    def test_the_text_appearance_is_seen_and_kept(self):
        # Chosen in the dialog by keys: the yellow on black preset, 150 % and lines of 60
        # characters. Then the other presets, each seen in a screenshot of the text pane.
        p = self.player = Player(BROCHURE)
        p.keys("alt+t", "Down", "Return")
        p.wait_status("Playing - DAISY: A Global Effort to Provide Accessible Information")
        p.keys("space")
        p.keys("ctrl+shift+a")
        p.dialog("Text Appearance")
        time.sleep(0.5)
        p.press("Down", "Down", "Down", "Tab", "Tab", "ctrl+a", "1", "5", "0", "alt+n", "ctrl+a", "6", "0", "Escape")
        wait_for(lambda: not find(p.app, pyatspi.ROLE_DIALOG), what="the dialog to close")
        for colours, ground in (("yellowOnBlack", (0, 0, 0)), ("whiteOnBlack", (0, 0, 0)),
                                ("blackOnWhite", (255, 255, 255)), ("sepia", (0xf4, 0xec, 0xd8))):
            if colours != "yellowOnBlack":
                self.assertEqual(p.close(), 0)
                config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
                path = os.path.join(config, "orvalle-daisy", "choices.json")
                with open(path) as f:
                    kept = json.load(f)
                self.assertEqual(kept["text"]["sizePercent"], 150)
                self.assertEqual(kept["text"]["lineLength"], 60)
                kept["text"]["colours"] = colours
                with open(path, "w") as f:
                    json.dump(kept, f)
                # Started again, in the colours kept.
                p = self.player = Player(BROCHURE, fresh=False)
                p.keys("Return")
                p.wait_status("Playing - DAISY: A Global Effort to Provide Accessible Information")
                p.keys("space")
            pane = p.control(pyatspi.ROLE_TEXT, "Text")
            wait_for(lambda: "Accessible Information" in p.text(), what="the section's text")
            time.sleep(0.5)
            shot = self.screenshot("appearance-%s.png" % colours)
            if shot is None:
                continue
            box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            x, y = box.x + box.width - 30, box.y + box.height - 8  # the pane's ground, by its edge
            origin = self.window_origin()
            pixel = subprocess.run(["convert", shot, "-crop", "1x1+%d+%d" % (x - origin[0], y - origin[1]),
                                    "-depth", "8", "txt:-"], capture_output=True, text=True).stdout
            self.assertIn("(%d,%d,%d" % ground, pixel.replace(" ", ""), "%s: %s" % (colours, pixel))

    def window_origin(self):
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.player.window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        return int(values["X"]), int(values["Y"])

    def screenshot(self, name="orvalle-daisy.png"):
        target = os.path.join(ARTIFACTS, name)
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", self.player.window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=") for line in geometry.split())
        crop = "%sx%s+%s+%s" % (values["WIDTH"], values["HEIGHT"], values["X"], values["Y"])
        if shutil.which("import"):
            subprocess.run(["import", "-window", "root", "-crop", crop, target], check=False)
            return target
        return None


if __name__ == "__main__":
    suite.main()
