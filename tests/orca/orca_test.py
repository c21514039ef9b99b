#!/usr/bin/python3
"""The installed player heard through Orca: what the screen reader says, captured from
speech-dispatcher through an output module that writes each utterance to a file (no sound card).
Keys go in with xdotool, as a reader's would."""
import json
import os
import re
import shutil
import socket
import subprocess
import tempfile
import time
import unittest
import urllib.request

from speechd_capture import start_dispatcher, stop, wait_for
import suite

PREFIX = os.environ["ORVALLE_PREFIX"]
DISC_CHANGE_WINDOW = os.environ["ORVALLE_DISC_CHANGE_WINDOW"]
ARTIFACTS = os.environ["ORVALLE_ARTIFACTS"]
PLAYER = os.path.join(PREFIX, "bin", "OrvalleDaisy")
SAMPLE_BOOK = os.path.join(PREFIX, "share", "orvalle-daisy", "sample-book")
SPOKEN = os.path.join(ARTIFACTS, "spoken.txt")
BOOKS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "shared", "books"))


class Speech:
    """speech-dispatcher whose only output module appends each utterance to SPOKEN, and Orca with
    fresh preferences speaking through it."""

    def start(self):
        # A window manager, as on a desktop: it gives a new window the focus and gives it back to
        # the main window when a dialog closes. Its keys for moving between desktops (Ctrl+Alt and
        # Shift+Alt with the arrows) are left out, as a reader who moves through tables by cell
        # turns them off: the window gets every key.
        config = os.path.abspath(os.path.join(ARTIFACTS, "openbox-rc.xml"))
        with open(config, "w") as f:
            f.write("<openbox_config xmlns='http://openbox.org/3.4/rc'><keyboard/></openbox_config>")
        self.window_manager = subprocess.Popen(["openbox", "--sm-disable", "--config-file", config],
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.dispatcher = start_dispatcher(SPOKEN, ARTIFACTS, screen_reader=True)
        orca = ["orca", "-u", os.path.join(os.environ["HOME"], "orca")]
        if os.environ.get("ORVALLE_ORCA_DEBUG"):  # Orca's own log of events and speech
            orca += ["--debug-file", os.path.join(ARTIFACTS, "orca-debug.log")]
        self.orca = subprocess.Popen(orca,
                                     stdout=open(os.path.join(ARTIFACTS, "orca.out"), "w"), stderr=subprocess.STDOUT)
        self.wait("Screen reader on", 0, timeout=60)  # Orca starts slowly on a busy machine

    def stop(self):
        for name in ("orca", "dispatcher", "window_manager"):
            if getattr(self, name, None) is not None:
                stop(getattr(self, name))

    @staticmethod
    def lines():
        with open(SPOKEN, encoding="utf-8", errors="replace") as f:
            return [line.rstrip("\n") for line in f]

    def mark(self):
        """Where the next utterance will be."""
        return len(self.lines())

    def since(self, mark):
        return self.lines()[mark:]

    def wait(self, text, mark, timeout=10.0):
        """Waits until an utterance after `mark` contains `text`, where " - " may be spoken as
        "dash", and ":" as "colon:". Returns the index after that utterance."""
        pattern = re.compile(r"\s+(?:-|dash)\s+".join(re.escape(part).replace(":", r"(?:\s+colon)?:")
                                                      for part in text.split(" - ")))

        def found():
            for index, line in enumerate(self.lines()[mark:]):
                # The speech module's symbol rules split numbers: "1.1" reaches it as "1 .1".
                if pattern.search(re.sub(r"(\d) \.(\d)", r"\1.\2", line)):
                    return mark + index + 1
            return None
        try:
            return wait_for(found, timeout, "%r to be spoken" % text)
        except AssertionError:
            raise AssertionError("Orca did not say %r; it said:\n  %s" % (text, "\n  ".join(self.since(mark))))

    def quiet(self, seconds=0.7, timeout=5.0):
        """Waits until nothing more has been said for `seconds` (a slow build finishes setting
        things up after the first words); returns where the next utterance will be."""
        deadline = time.monotonic() + timeout
        count, since = self.mark(), time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - since < seconds:
            time.sleep(0.05)
            if self.mark() != count:
                count, since = self.mark(), time.monotonic()
        return self.mark()

    def note(self, text):
        with open(SPOKEN, "a") as f:
            f.write("=== %s\n" % text)


SPEECH = Speech()


def setUpModule():
    try:
        SPEECH.start()
    except BaseException:
        SPEECH.stop()  # nothing started is left running
        raise


def tearDownModule():
    SPEECH.stop()


def key(*names):
    """Presses keys as a person does. A modifier is held down a moment before the key and let go
    after it: the accessibility registry sees each key before the player does, and a chord sent
    all at once reaches the player as Alt let go before the letter came."""
    for name in names:
        SPEECH.note("key " + name)
        *modifiers, last = name.split("+")
        for modifier in modifiers:
            subprocess.run(["xdotool", "keydown", modifier], check=True)
            time.sleep(0.2)
        subprocess.run(["xdotool", "key", last], check=True)
        time.sleep(0.3 if modifiers else 0.15)
        for modifier in reversed(modifiers):
            subprocess.run(["xdotool", "keyup", modifier], check=True)
            time.sleep(0.2)


def tone_book(folder):
    """A book whose first section's recording is missing and whose second is one second of
    tone: the missing recording said, then the end of the book."""
    os.makedirs(folder)
    subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(folder, "tone.wav"),
                    "synth", "1", "sine", "440", "vol", "0.3"], check=True)
    with open(os.path.join(folder, "ncc.html"), "w") as f:
        f.write("<html><head><title>Short book</title></head><body>"
                "<h1><a href='s.smil#p1'>Words only</a></h1><h1><a href='s.smil#p2'>Tone</a></h1></body></html>")
    with open(os.path.join(folder, "s.smil"), "w") as f:
        f.write("<smil><body><seq><par id='p1'><text src='t.html#t1'/><audio src='missing.wav'/></par>"
                "<par id='p2'><text src='t.html#t2'/><audio src='tone.wav' clip-begin='npt=0s' clip-end='npt=1s'/></par>"
                "</seq></body></smil>")
    with open(os.path.join(folder, "t.html"), "w") as f:
        f.write("<html><body><p id='t1'>Nothing to hear here.</p><p id='t2'>A tone.</p></body></html>")


def epub_book(folder, title, protected=False, notes=False, table=False):
    """An EPUB 3 of two chapters, each a second of tone through its media overlay; protected:
    its content encrypted, as a shop's book is; notes: a third entry, Notes, a document read only
    when the reader goes there (linear="no"), and chapter one's second phrase a sentence with a
    link to it inside; table: read aloud, without the tones, chapter one a heading, then a table
    of two rows under a header row."""
    for sub in ("META-INF", "OPS"):
        os.makedirs(os.path.join(folder, sub))
    subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(folder, "OPS", "tone.wav"),
                    "synth", "2", "sine", "440", "vol", "0.3"], check=True)
    files = {
        "mimetype": "application/epub+zip",
        "META-INF/container.xml": "<container xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles>"
                                  "<rootfile full-path='OPS/book.opf'/></rootfiles></container>",
        "OPS/book.opf": "<package xmlns='http://www.idpf.org/2007/opf' version='3.0' unique-identifier='u'>"
                        "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:identifier id='u'>%s</dc:identifier>"
                        "<dc:title>%s</dc:title><dc:language>en</dc:language></metadata><manifest>"
                        "<item id='nav' href='nav.xhtml' media-type='application/xhtml+xml' properties='nav'/>"
                        "<item id='c' href='c.xhtml' media-type='application/xhtml+xml' media-overlay='m'/>"
                        "<item id='m' href='c.smil' media-type='application/smil+xml'/></manifest>"
                        "<spine><itemref idref='c'/></spine></package>" % (title, title),
        "OPS/nav.xhtml": "<html xmlns='http://www.w3.org/1999/xhtml' xmlns:epub='http://www.idpf.org/2007/ops'><body>"
                         "<nav epub:type='toc'><ol><li><a href='c.xhtml#h1'>Chapter one</a></li>"
                         "<li><a href='c.xhtml#h2'>Chapter two</a></li></ol></nav></body></html>",
        "OPS/c.xhtml": "<html xmlns='http://www.w3.org/1999/xhtml'><body><h1 id='h1'>Chapter one</h1>"
                       "<h1 id='h2'>Chapter two</h1></body></html>",
        "OPS/c.smil": "<smil xmlns='http://www.w3.org/ns/SMIL' version='3.0'><body>"
                      "<par><text src='c.xhtml#h1'/><audio src='tone.wav' clipBegin='0s' clipEnd='1s'/></par>"
                      "<par><text src='c.xhtml#h2'/><audio src='tone.wav' clipBegin='1s' clipEnd='2s'/></par>"
                      "</body></smil>",
    }
    if table:
        # Read aloud, without its overlay: a table of a header row and two rows after the heading.
        cells = [("th", "a", "Name"), ("th", "b", "Price"), ("td", "c", "Apples"), ("td", "d", "3 euros"),
                 ("td", "e", "Pears"), ("td", "f", "4 euros")]
        rows = "".join("<tr>%s</tr>" % "".join("<%s id='%s'>%s</%s>" % (tag, id, text, tag)
                                               for tag, id, text in cells[i:i + 2]) for i in (0, 2, 4))
        files["OPS/c.xhtml"] = files["OPS/c.xhtml"].replace(
            "<h1 id='h2'>", "<table><caption>Fruit</caption>%s</table><h1 id='h2'>" % rows)
        files["OPS/book.opf"] = files["OPS/book.opf"].replace(" media-overlay='m'", "")
    if notes:
        files["OPS/book.opf"] = files["OPS/book.opf"].replace(
            "</manifest>", "<item id='n' href='n.xhtml' media-type='application/xhtml+xml' media-overlay='mn'/>"
                           "<item id='mn' href='n.smil' media-type='application/smil+xml'/></manifest>").replace(
            "</spine>", "<itemref idref='n' linear='no'/></spine>")
        files["OPS/nav.xhtml"] = files["OPS/nav.xhtml"].replace(
            "</ol>", "<li><a href='n.xhtml'>Notes</a></li></ol>")
        files["OPS/c.xhtml"] = files["OPS/c.xhtml"].replace(
            "<h1 id='h2'>", "<p id='p1'>Read the <a href='n.xhtml#n1'>first note</a> now.</p><h1 id='h2'>")
        files["OPS/c.smil"] = files["OPS/c.smil"].replace(
            "<par><text src='c.xhtml#h2'/>",
            "<par><text src='c.xhtml#p1'/><audio src='tone.wav' clipBegin='1s' clipEnd='1.5s'/></par>"
            "<par><text src='c.xhtml#h2'/>")
        files["OPS/n.xhtml"] = "<html xmlns='http://www.w3.org/1999/xhtml'><body><p id='n1'>A note.</p></body></html>"
        files["OPS/n.smil"] = ("<smil xmlns='http://www.w3.org/ns/SMIL' version='3.0'><body><par><text src='n.xhtml#n1'/>"
                               "<audio src='tone.wav' clipBegin='0s' clipEnd='1s'/></par></body></smil>")
    if protected:
        files["META-INF/encryption.xml"] = (
            "<encryption xmlns:enc='http://www.w3.org/2001/04/xmlenc#'><enc:EncryptedData><enc:EncryptionMethod "
            "Algorithm='http://www.w3.org/2001/04/xmlenc#aes128-cbc'/></enc:EncryptedData></encryption>")
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


def into_the_text(at):
    """To the text pane (Alt+X), once Orca has said it."""
    key("alt+x")
    return SPEECH.wait("Text", at)


def paused_in_the_text(at):
    """Chapter one played and paused, then the text pane, all said: where what is said next is
    looked for."""
    key("Return", "space")
    into_the_text(SPEECH.wait("Paused - Chapter one", at))
    return SPEECH.quiet()


def leak_check_environment(env):
    """Under LeakSanitizer: Qt's accessibility bridge hands each key to the screen reader and
    keeps it until the screen reader answers; a player that ends before the answer leaves that
    key event (QtGui's own, made where no frame can be named) unfreed. Suppressed for this suite
    alone, where a screen reader takes the keys, on top of the project's suppressions."""
    options = env.get("LSAN_OPTIONS", "")
    match = re.search(r"(?:^|:)suppressions=([^:]*)", options)
    if not match:
        return env
    combined = os.path.join(ARTIFACTS, "lsan-screen-reader.supp")
    with open(match.group(1)) as base, open(combined, "w") as out:
        out.write(base.read() + "# Key events held for the screen reader's answer at exit.\nleak:libQt6Gui.so\n")
    env["LSAN_OPTIONS"] = options.replace("suppressions=" + match.group(1), "suppressions=" + combined)
    return env


class Player:
    """A window of the player, focused as a window manager would when it opens."""

    def __init__(self, program, *discs, drives="", stdin=None, keep_places=False):
        if not keep_places:
            suite.new_reader()
        env = leak_check_environment(dict(os.environ, QUILLO_AUDIO_SINK="fakesink sync=true", QUILLO_CD_DRIVES=drives))
        for name in ("QT_QPA_PLATFORM", "QUILLO_DISC_ARGUMENTS", "QT_LINUX_ACCESSIBILITY_ALWAYS_ON"):
            env.pop(name, None)
        self.log = tempfile.NamedTemporaryFile(prefix="player-", suffix=".log", dir=ARTIFACTS, delete=False)
        self.mark = SPEECH.mark()
        SPEECH.note("start " + " ".join([os.path.basename(program), *discs]))
        self.process = subprocess.Popen([program, *discs], env=env, stdin=stdin, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "."], capture_output=True, text=True, timeout=30)
        self.window = found.stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", self.window], check=True)

    def close(self):
        """Asks the player to leave (SIGTERM, as the session does: it closes its windows and
        ends); fails the test unless it ends with status 0, as a sanitizer's report at exit
        would not."""
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        SPEECH.note("closed")
        time.sleep(0.5)  # Orca hears the window go before the next one comes
        if self.process.returncode != 0:
            with open(self.log.name, encoding="utf-8", errors="replace") as log:
                raise AssertionError("the player ended with status %s:\n%s" % (self.process.returncode, log.read()[-4000:]))


class ResumedWhereLeft(unittest.TestCase):
    def test_a_book_opened_again_says_where_it_resumes(self):
        first = Player(PLAYER, SAMPLE_BOOK)
        try:
            at = SPEECH.wait("List with 3 items", first.mark)
            key("Return")
            at = SPEECH.wait("Playing - Welcome", at)
            key("ctrl+h")
            SPEECH.wait("Playing - Moving around the book", at)
        finally:
            first.close()
        again = Player(PLAYER, SAMPLE_BOOK, keep_places=True)
        try:
            at = SPEECH.wait("Resuming at Moving around the book, ", again.mark)
            at = SPEECH.wait("paused. Space reads on.", at - 1)
            # Space, the key readers press first, reads on from there.
            key("space")
            SPEECH.wait("Playing - Moving around the book", at)
        finally:
            again.close()


class HeardOnTheSampleBook(unittest.TestCase):
    def setUp(self):
        self.player = Player(PLAYER, SAMPLE_BOOK)
        self.addCleanup(self.player.close)

    def test_start_the_list_and_the_playback_commands(self):
        # The window and the list are said when the window opens.
        at = SPEECH.wait("Welcome to Orvalle Daisy - Orvalle Daisy", self.player.mark)
        SPEECH.wait("List with 3 items", at)
        # A list without a current entry takes the first key to make its first entry current, and
        # whether it has one yet depends on timing: End, and End again if that is what happened.
        at = SPEECH.quiet()
        key("End")
        try:
            at = SPEECH.wait("The end", at, timeout=3)
        except AssertionError:
            # Only a key taken to make the first entry current is pressed again.
            at = SPEECH.wait("Welcome", at, timeout=1)
            key("End")
            at = SPEECH.wait("The end", at)
        key("Up")
        at = SPEECH.wait("Moving around the book", at)
        # What plays, paused, resumed and stopped is said without the reader asking.
        key("Return")
        at = SPEECH.wait("Playing - Moving around the book", at)
        key("space")
        at = SPEECH.wait("Paused - Moving around the book", at)
        key("space")
        at = SPEECH.wait("Playing - Moving around the book", at)
        key("Escape")
        at = SPEECH.wait("Stopped - Moving around the book", at)
        # The status bar read again on request, as the manual says: Insert+KP_Enter twice.
        SPEECH.note("key Insert+KP_Enter KP_Enter")
        subprocess.run(["xdotool", "keydown", "Insert", "key", "KP_Enter", "key", "KP_Enter", "keyup", "Insert"],
                       check=True)
        at = SPEECH.wait("Stopped - Moving around the book", at)
        # The reading moves the focused list on: the new entry is said once, not again as playing.
        key("Return")
        at = SPEECH.wait("Playing - Moving around the book", at)
        at = SPEECH.wait("The end", at, timeout=15)
        time.sleep(1)
        self.assertFalse([line for line in SPEECH.since(at) if "The end" in line], SPEECH.since(at))

    def test_the_reading_moving_the_list_leaves_the_focus_in_the_text(self):
        at = SPEECH.wait("List with 3 items", self.player.mark)
        key("Return")
        at = SPEECH.wait("Playing - Welcome", at)
        key("alt+x")
        at = SPEECH.wait("Text", at)
        at = SPEECH.quiet()
        # The list follows the reading without the screen reader being told the focus went there.
        key("ctrl+Right")
        SPEECH.wait("Playing - Moving around the book", at)
        SPEECH.quiet()
        said = SPEECH.since(at)
        self.assertFalse([line for line in said if line.strip().rstrip(".") == "Moving around the book"], said)

    def test_answers_of_the_reading_commands(self):
        at = SPEECH.wait("List with 3 items", self.player.mark)
        key("Return")
        at = SPEECH.wait("Playing - Welcome", at)
        key("space")
        at = SPEECH.wait("Paused - Welcome", at)
        key("ctrl+Up")
        at = SPEECH.wait("Speed 1.1", at)
        key("ctrl+i")
        at = SPEECH.wait("Welcome, section 1 of 3", at)
        key("ctrl+i")  # asked again, said again
        at = SPEECH.wait("Welcome, section 1 of 3", at)
        key("ctrl+b")
        at = SPEECH.wait("Bookmark set, Welcome, at ", at)
        key("ctrl+shift+b")
        at = SPEECH.wait("Bookmarks dialog", at)
        at = SPEECH.wait("Welcome, at ", at)  # the bookmark itself, not only the list
        key("Escape")
        key("ctrl+g")
        at = SPEECH.wait("Go to Page", at)
        at = SPEECH.wait("Page number", at)
        key("9", "Return")
        at = SPEECH.wait("This book has no page 9.", at)
        # A jump, undone and done again, each said where it went; then a time in the section.
        key("ctrl+h")
        at = SPEECH.wait("Playing - Moving around the book", at)
        key("BackSpace")
        at = SPEECH.wait("Back to Welcome, at ", at)
        key("shift+BackSpace")
        at = SPEECH.wait("Forward to Moving around the book, at ", at)
        key("ctrl+t")
        at = SPEECH.wait("Go to Time in Section", at)
        key("0", "colon", "0", "1", "Return")
        at = SPEECH.wait("Moving around the book, at 1 second.", at)
        key("ctrl+shift+Delete")
        SPEECH.wait("The place in this book is forgotten", at)

    def test_the_desktops_media_controls_are_said_as_the_keys_are(self):
        # Called as a headset's keys and the desktop's media controls call the player, while the
        # focus stays in its list.
        at = SPEECH.wait("List with 3 items", self.player.mark)

        def mpris(*call):
            subprocess.run(["gdbus", "call", "--session", "--dest", "org.mpris.MediaPlayer2.orvalle_daisy",
                            "--object-path", "/org/mpris/MediaPlayer2", "--method", *call],
                           check=True, capture_output=True, timeout=20)

        def set_property(name, value):
            mpris("org.freedesktop.DBus.Properties.Set", "org.mpris.MediaPlayer2.Player", name, value)

        mpris("org.mpris.MediaPlayer2.Player.PlayPause")
        at = SPEECH.wait("Playing - Welcome", at)
        mpris("org.mpris.MediaPlayer2.Player.PlayPause")
        at = SPEECH.wait("Paused - Welcome", at)
        set_property("Rate", "<1.5>")
        at = SPEECH.wait("Speed 1.5", at)
        set_property("Volume", "<1.2>")
        SPEECH.wait("Volume 120", at)

    def test_the_menus(self):
        at = SPEECH.wait("List with 3 items", self.player.mark)
        key("alt+c")
        at = SPEECH.wait("Previous Ctrl plus Left", at)  # the entry with its key
        key("Down")
        at = SPEECH.wait("Play", at)
        key("Escape", "Escape")
        # A command whose answer is only in the status bar is heard too.
        key("ctrl+plus")
        at = SPEECH.wait("Text size 110", at)
        key("ctrl+0")
        SPEECH.wait("Text size 100", at)

    def test_the_voice_the_sleep_timer_and_the_key_describer(self):
        at = SPEECH.wait("List with 3 items", self.player.mark)
        key("ctrl+shift+k")
        at = SPEECH.wait("Key describer on", at)
        key("ctrl+h")
        at = SPEECH.wait("Next Heading", at)
        key("Return")
        # The key's name and what it does: "Playing - ..." would be the reading started.
        at = SPEECH.wait("Return: Play", at)
        key("ctrl+shift+k")
        at = SPEECH.wait("Key describer off", at)
        key("ctrl+shift+z")
        at = SPEECH.wait("The reading pauses in 15 minutes", at)
        key("ctrl+shift+z")
        at = SPEECH.wait("The reading pauses in 30 minutes", at)
        key("alt+c", "Up")
        at = SPEECH.wait("Output Device", at)
        key("Up")
        at = SPEECH.wait("Sleep Timer", at)
        key("Escape", "Escape")
        key("ctrl+shift+v")
        at = SPEECH.wait("Speech Settings dialog", at)
        at = SPEECH.wait("Voice", at)
        key("Tab")
        at = SPEECH.wait("Rate", at)
        key("Escape")
        key("alt+e")
        at = SPEECH.wait("Speech Settings", at)
        key("Down")
        SPEECH.wait("Read with Synthetic Speech", at)
        key("Escape", "Escape")

    def test_the_manual_window(self):
        at = SPEECH.wait("List with 3 items", self.player.mark)
        key("alt+h")
        at = SPEECH.wait("Manual", at)
        key("m")
        at = SPEECH.wait("Orvalle Daisy Help dialog", at)
        key("Down")
        SPEECH.wait("Manual for version", at)  # a line of the manual

    def test_the_about_box(self):
        at = SPEECH.wait("List with 3 items", self.player.mark)
        key("alt+h")
        at = SPEECH.wait("Manual", at)
        key("a")
        at = SPEECH.wait("Orvalle Daisy and CD Player 1.0", at)
        at = SPEECH.wait("OK push button", at)
        key("Return")
        SPEECH.wait("Welcome to Orvalle Daisy - Orvalle Daisy frame", at)  # back in the main window


class HeardWhenABookIsOpened(unittest.TestCase):
    def test_open_book_dialog_and_the_book_it_opens(self):
        # A copy of the sample book in a folder of its own, opened through File > Open Book: the
        # dialog and its file name field are heard, and then what was opened.
        folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder)
        shutil.copytree(SAMPLE_BOOK, os.path.join(folder, "copy"))
        os.makedirs(os.path.join(folder, "empty"))
        player = Player(PLAYER, os.path.join(folder, "empty"))
        self.addCleanup(player.close)
        at = SPEECH.wait("Tracks", player.mark)
        key("ctrl+o")
        at = SPEECH.wait("Open Book", at)
        at = SPEECH.wait("File name", at)
        subprocess.run(["xdotool", "type", "--delay", "30", os.path.join(folder, "copy", "ncc.html")], check=True)
        at = SPEECH.quiet(timeout=30)  # each letter echoed first
        suite.enter_in_file_dialog(player.process.pid, key, "Open Book")
        # What was opened: announced, or, when the window's coming back to the front takes the
        # word first, its title (the book's) and its list.
        opened = re.compile(r"Welcome to Orvalle Daisy, 3 sections\.|"
                            r"Welcome to Orvalle Daisy\s+(?:-|dash)\s+Orvalle Daisy frame")

        def heard():
            lines = SPEECH.lines()[at:]
            return any(opened.search(line) for line in lines) and (
                any("3 sections" in line for line in lines) or any("List with 3 items" in line for line in lines))
        try:
            wait_for(heard, 20, "the book opened to be heard")
        except AssertionError:
            raise AssertionError("the book opened unheard; Orca said:\n  %s" % "\n  ".join(SPEECH.since(at)))


def need_books(test):
    """The shared books beside the project: missing, they fail a CI run and skip elsewhere."""
    if not os.path.isdir(BOOKS):
        if os.environ.get("CI"):
            test.fail("books missing: ../shared/books")
        test.skipTest("the shared books are not beside the project")


def type_text(text):
    SPEECH.note("type " + text)
    subprocess.run(["xdotool", "type", "--delay", "30", text], check=True)
    return SPEECH.quiet(timeout=30)  # each letter echoed first


class HeardOnARealBook(unittest.TestCase):
    def test_levels_find_and_a_bookmark_with_a_note_kept_and_exported(self):
        need_books(self)
        brochure = os.path.join(BOOKS, "daisy202", "1Brochure-DAISY-Consortium")
        exported = os.path.join(os.path.abspath(tempfile.mkdtemp(dir=ARTIFACTS)), "brochure marks.txt")
        player = Player(PLAYER, brochure)
        try:
            # The list taking the focus names its entry; each entry is said with its level.
            at = SPEECH.wait("List with", player.mark)
            at = SPEECH.wait("level 1", at)
            key("Down", "Down", "Down", "Down")
            at = SPEECH.wait("Vision, level 2", at)
            # The words found in the book's text, listed; one read from, and the next found.
            key("ctrl+f")
            at = SPEECH.wait("Find in Book", at)
            at = type_text("pipeline")
            key("Return")
            at = SPEECH.wait("results for", at)
            key("alt+r")
            at = SPEECH.wait("Pipeline", at)
            key("Return")
            at = SPEECH.wait("Found in ", at)
            key("F3")
            at = SPEECH.wait("Found in ", at)
            # A bookmark there, named and given a note in the list.
            key("ctrl+b")
            at = SPEECH.wait("Bookmark set, ", at)
            key("ctrl+shift+b")
            at = SPEECH.wait("Bookmarks dialog", at)
            at = SPEECH.quiet()
            key("F2")
            at = SPEECH.wait("Edit Bookmark", at)
            at = SPEECH.quiet()
            type_text("Pipeline flavours")
            key("Tab")
            at = SPEECH.wait("Note", at)
            type_text("Read this again")
            key("shift+Tab", "Return")
            at = SPEECH.wait("Pipeline flavours", at)
            key("Escape")
            # A page gone to, and Back from it to where the reading was.
            at = SPEECH.quiet()
            key("ctrl+g")
            at = SPEECH.wait("Page number", at)
            type_text("5")
            key("Return")
            at = SPEECH.wait("Playing - 5", at)
            key("BackSpace")
            at = SPEECH.wait("Back to ", at)
        finally:
            player.close()
        # Kept over a restart, and exported for a person to read.
        again = Player(PLAYER, brochure, keep_places=True)
        try:
            at = SPEECH.wait("List with", again.mark)
            key("ctrl+shift+b")
            at = SPEECH.wait("Pipeline flavours", at)
            at = SPEECH.wait("Read this again", at - 1)
            key("Escape")
            at = SPEECH.quiet()
            key("ctrl+shift+s")
            at = SPEECH.wait("Export Bookmarks", at)
            at = SPEECH.quiet()
            key("ctrl+a")
            at = type_text(exported)
            suite.enter_in_file_dialog(again.process.pid, key, "Export Bookmarks")
            at = SPEECH.wait("1 bookmark exported to brochure marks", at)
        finally:
            again.close()
        with open(exported, encoding="utf-8") as f:
            text = f.read()
        self.assertIn("Bookmarks in DAISY: A GLOBAL EFFORT TO PROVIDE ACCESSIBLE INFORMATION", text)
        self.assertIn("1. Pipeline flavours", text)
        self.assertIn("Read this again", text)

    def test_the_text_walked_by_its_headings_and_lines(self):
        need_books(self)
        player = Player(PLAYER, os.path.join(BOOKS, "daisy202", "1Brochure-DAISY-Consortium"))
        self.addCleanup(player.close)
        at = SPEECH.wait("List with", player.mark)
        key("Down", "Down", "Down", "Down")
        at = SPEECH.wait("Vision, level 2", at)
        key("Return", "space")
        # In the text, its heading and lines: the section's one heading, then a line down and
        # back up to the heading by its key.
        into_the_text(SPEECH.wait("Paused - Vision", at))
        at = SPEECH.quiet()
        key("h")
        at = SPEECH.wait("No more headings in the text.", at)
        key("Down")
        at = SPEECH.quiet()
        key("shift+h")
        SPEECH.wait("Heading level 2, Vision", at)


class HeardOnOtherDiscs(unittest.TestCase):
    def test_a_section_that_cannot_be_played_and_the_end_of_the_book(self):
        folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder)
        tone_book(os.path.join(folder, "book"))
        player = Player(PLAYER, os.path.join(folder, "book"))
        self.addCleanup(player.close)
        at = SPEECH.wait("List with 2 items", player.mark)
        key("Return")
        # Said once, in words, and the section's text read in place of its recording.
        at = SPEECH.wait("The recording of Words only is missing.", at)
        self.assertFalse([line for line in SPEECH.lines() if "Error" in line], "no toolkit error is said")
        at = SPEECH.wait("Tone", at)  # the list moves on with the reading
        SPEECH.wait("Finished - Tone", at, timeout=20)

    def test_an_epub_read_through_its_overlay_and_a_protected_one_refused_in_words(self):
        folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder)
        epub_book(os.path.join(folder, "open"), "An open book")
        player = Player(PLAYER, os.path.join(folder, "open"))
        try:
            at = SPEECH.wait("List with 2 items", player.mark)
            key("Return")
            at = SPEECH.wait("Playing - Chapter one", at)
            SPEECH.wait("Finished - Chapter two", at, timeout=20)
        finally:
            player.close()
        epub_book(os.path.join(folder, "locked"), "A locked book", protected=True)
        player = Player(PLAYER, os.path.join(folder, "locked"))
        self.addCleanup(player.close)
        SPEECH.wait("A locked book is protected and cannot be read here.", player.mark)

    def open_book(self, title, entries, **kind):
        """An EPUB of epub_book's `kind` opened, its list of `entries` said: where what is said
        next is looked for."""
        folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder)
        epub_book(os.path.join(folder, "book"), title, **kind)
        player = Player(PLAYER, os.path.join(folder, "book"))
        self.addCleanup(player.close)
        return SPEECH.wait("List with %d items" % entries, player.mark)

    def open_book_with_notes(self):
        return self.open_book("A book with notes", 3, notes=True)

    def test_notes_read_only_when_gone_to_end_in_words_and_back_returns(self):
        at = self.open_book_with_notes()
        key("Return")
        at = SPEECH.wait("Playing - Chapter one", at)
        # Reading on ends with the book: the notes are never read on into.
        at = SPEECH.wait("Finished - Chapter two", at, timeout=20)
        key("End")
        at = SPEECH.wait("Notes", at)
        key("Return")
        at = SPEECH.wait("End of Notes. Backspace returns.", at, timeout=20)
        key("BackSpace")
        SPEECH.wait("Playing - Chapter", at)

    def test_a_table_is_told_and_moved_through_by_cell_with_its_headers(self):
        at = paused_in_the_text(self.open_book("A book with a table", 2, table=True))
        key("t")
        at = SPEECH.wait("Table, 3 rows, 2 columns. Fruit. Name", at)
        # Paused, the cells are said; the headers where they change.
        key("ctrl+alt+Down")
        at = SPEECH.wait("Row 2, column 1. Name. Apples", at)
        key("ctrl+alt+Right")
        at = SPEECH.wait("Row 2, column 2. Price. 3 euros", at)
        key("ctrl+alt+Down")
        at = SPEECH.wait("Row 3, column 2. 4 euros", at)
        key("ctrl+alt+Down")
        at = SPEECH.wait("End of column.", at)
        key("ctrl+alt+Home")
        SPEECH.wait("Row 1, column 1. Name", at)

    def test_a_link_inside_a_sentence_found_by_its_key_followed_and_back(self):
        at = paused_in_the_text(self.open_book_with_notes())
        # The link stands inside the second line's sentence: K finds it there.
        key("k")
        at = SPEECH.wait("Link: first note", at)
        key("ctrl+Return")
        at = SPEECH.wait("Link followed to Notes", at)
        key("BackSpace")
        SPEECH.wait("Back to Chapter one", at)

    def test_the_skip_menu_and_its_commands(self):
        need_books(self)
        player = Player(PLAYER, os.path.join(BOOKS, "daisy202", "Mountains_skip"))
        self.addCleanup(player.close)
        at = SPEECH.wait("Climbing the Highest Mountain - Orvalle Daisy", player.mark)
        at = SPEECH.wait("List with", at)
        # The menu's entries, each with its state; a change is said.
        key("alt+k")
        at = SPEECH.wait("Page Numbers", at)
        key("Return")
        at = SPEECH.wait("Page numbers are skipped.", at)
        key("alt+k")
        at = SPEECH.wait("Page Numbers checked", at)
        key("Down", "Down", "Down", "Down", "Down")
        at = SPEECH.wait("Leave Structure Ctrl plus E", at)
        key("Escape", "Escape")
        # The commands answer in words where they have nothing to do.
        key("Return")
        at = SPEECH.wait("Playing - Climbing the Highest Mountain", at)
        key("ctrl+e")
        at = SPEECH.wait("This phrase is in no structure to leave.", at)
        key("ctrl+n")
        SPEECH.wait("No note is referred to here.", at)

    def test_a_second_disc(self):
        player = Player(DISC_CHANGE_WINDOW, drives=SAMPLE_BOOK, stdin=subprocess.PIPE)
        self.addCleanup(player.close)
        at = SPEECH.wait("List with 3 items", player.mark)
        # Changed while nothing plays: what the drive holds now.
        player.process.stdin.write(b"gotcd\n")
        player.process.stdin.flush()
        at = SPEECH.wait("Welcome to Orvalle Daisy, 3 sections.", at)
        # Changed while it plays: why the reading stopped, too.
        key("Return")
        at = SPEECH.wait("Playing - Welcome", at)
        player.process.stdin.write(b"gotcd\n")
        player.process.stdin.close()
        SPEECH.wait("The disc changed, so playback stopped. Welcome to Orvalle Daisy, 3 sections.", at)


KADOS = os.path.join(os.path.dirname(BOOKS), "servers", "kados")


class BorrowedFromAnOnlineLibrary(unittest.TestCase):
    """The player at a real DAISY Online server on 127.0.0.1, by keys alone, with the desktop's
    keyring (gnome-keyring) on the session bus for the password."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("php") is None or not os.path.isdir(KADOS):
            if os.environ.get("CI"):
                raise AssertionError("php or the library server is missing")
            raise unittest.SkipTest("php or the library server is missing")
        cls.keyring_pid = suite.start_keyring()
        cls.state = tempfile.mkdtemp(dir=ARTIFACTS, prefix="library-")
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        started = subprocess.run(["bash", os.path.join(KADOS, "start.sh"), str(port), cls.state],
                                 capture_output=True, text=True, timeout=60, check=True)
        cls.server_pid = int(started.stdout.split()[0].split("=")[1])
        cls.url = started.stdout.split()[1].split("=", 1)[1]
        cls.shelf = os.path.join(os.environ["XDG_DATA_HOME"], "orvalle-daisy", "library", "127.0.0.1_%d" % port)

    @classmethod
    def tearDownClass(cls):
        os.kill(cls.server_pid, 15)
        if cls.keyring_pid:
            os.kill(cls.keyring_pid, 15)

    def quillo_library(self, *args):
        done = subprocess.run([os.path.join(PREFIX, "bin", "quillo-library"), "--url", self.url, "--user", "kolibre",
                               "--accept-terms", *args], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="kolibre"))
        return done.stdout

    def library_bookmarks(self):
        return self.quillo_library("bookmarks", "con_3")

    @staticmethod
    def bookmark_a_while_in(seconds):
        """Reads the book's second chapter for `seconds` and sets a bookmark there."""
        key("Down", "Down")
        at = SPEECH.quiet()
        key("Return")
        at = SPEECH.wait("Playing", at)
        time.sleep(seconds)
        key("ctrl+b")
        SPEECH.wait("Bookmark set", at)

    def remove_library_bookmarks(self):
        """What another machine does when its reader removes the book's every bookmark: the whole
        set at the library replaced by an empty one, spoken to the server directly."""
        opener = urllib.request.build_opener(urllib.request.HTTPCookieProcessor())

        def call(operation, body):
            envelope = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                        'xmlns="http://www.daisy.org/ns/daisy-online/" '
                        'xmlns:bm="http://www.daisy.org/z3986/2005/bookmark/"><s:Body><%s>%s</%s></s:Body>'
                        '</s:Envelope>' % (operation, body, operation))
            request = urllib.request.Request(self.url, envelope.encode(), {"Content-Type": "text/xml; charset=utf-8",
                                                                            "SOAPAction": '"/%s"' % operation})
            answer = opener.open(request, timeout=30).read().decode()
            self.assertIn(operation + "Response", answer)
        call("logOn", "<username>kolibre</username><password>kolibre</password><readingSystemAttributes>"
                      "<manufacturer>t</manufacturer><model>t</model><version>1</version><config>"
                      "<accessConfig>DOWNLOAD_ONLY</accessConfig><supportsMultipleSelections>false"
                      "</supportsMultipleSelections><supportsAdvancedDynamicMenus>false</supportsAdvancedDynamicMenus>"
                      "<preferredUILanguage>en</preferredUILanguage><supportedContentFormats/>"
                      "<supportedContentProtectionFormats/><supportedMimeTypes/><supportedInputTypes>"
                      "<input type='TEXT_ALPHANUMERIC'/></supportedInputTypes><requiresAudioLabels>false"
                      "</requiresAudioLabels></config></readingSystemAttributes>")
        call("updateBookmarks", "<contentID>con_3</contentID><action>REPLACE_ALL</action><bookmarkObject>"
                                "<bm:bookmarkSet><bm:title><bm:text>Climbing the Highest Mountain</bm:text></bm:title>"
                                "<bm:uid>con_3</bm:uid></bm:bookmarkSet></bookmarkObject>")

    def test_a_book_borrowed_by_keys_alone_read_and_its_place_kept_at_the_library(self):
        folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder)
        player = Player(PLAYER, folder)
        try:
            at = SPEECH.wait("Tracks", player.mark)
            key("ctrl+l")
            at = SPEECH.wait("Online Library", at)
            at = SPEECH.wait("Library address", at)
            at = type_text(self.url)
            key("Tab")
            at = SPEECH.wait("Name", at)
            at = type_text("kolibre")
            key("Tab")
            at = SPEECH.wait("Password", at)
            at = type_text("kolibre")
            key("Return")
            # The library's terms, asked once, accepted with Enter.
            at = SPEECH.wait("free to use", at, timeout=20)
            key("Return")
            at = SPEECH.wait("Logged on. 1 book on your bookshelf.", at, timeout=20)
            at = SPEECH.wait("Climbing the Highest Mountain, Per Sennels, Daisy 2.02, not downloaded", at)
            key("Return")
            # Said once the window is back, with the book it opens.
            SPEECH.wait("Climbing the Highest Mountain downloaded.", at, timeout=60)
            at = SPEECH.wait("Climbing the Highest Mountain - Orvalle Daisy", at, timeout=20)
            self.assertEqual(len(os.listdir(os.path.join(self.shelf, "con_3"))), 20)
            # The password is in the keyring, not in the reader's files.
            kept = subprocess.run(["secret-tool", "lookup", "service", self.url, "user", "kolibre"],
                                  capture_output=True, text=True, timeout=20)
            self.assertEqual(kept.stdout, "kolibre")
            with open(os.path.join(os.environ["XDG_CONFIG_HOME"], "orvalle-daisy", "choices.json")) as f:
                choices = f.read()
            self.assertIn(self.url, choices)
            self.assertNotIn("password", choices.lower())
            # Read a while: the place kept goes to the library too.
            self.bookmark_a_while_in(4)
            time.sleep(3)
        finally:
            player.close()
        # The place the reader closed the book at, and the bookmark, at the library.
        kept = json.loads(self.library_bookmarks())
        self.assertRegex(kept["lastmark"]["uri"], r"^bagw000[2-4]\.smil#")
        self.assertRegex(kept["lastmark"]["timeOffset"], r"^00:00:\d\d\.\d{3}$")
        self.assertEqual(len(kept["bookmarks"]), 1)
        self.assertRegex(kept["bookmarks"][0]["label"], r", at \d+ seconds$")

        # Another machine: no place kept here, the book opened from the library's folder.
        os.remove(os.path.join(os.environ["XDG_DATA_HOME"], "orvalle-daisy", "bookmarks.json"))
        player = Player(PLAYER, os.path.join(self.shelf, "con_3"), keep_places=True)
        self.addCleanup(player.close)
        at = SPEECH.wait("The library's place", player.mark, timeout=20)
        SPEECH.wait("resuming at Chapter 1", at - 1)
        SPEECH.wait("1 bookmark from the library.", player.mark)

    def test_a_bookmark_removed_on_another_machine_is_removed_here(self):
        # The book lent and here, the library holding no bookmark for it, the reader's account
        # known to the player and its password in the keyring.
        self.quillo_library("borrow", "con_3")
        book = os.path.join(self.shelf, "con_3")
        if not os.path.isdir(book):
            self.quillo_library("get", "con_3")
        self.remove_library_bookmarks()
        subprocess.run(["secret-tool", "store", "--label", "library", "xdg:schema", "org.orvalle.Daisy.OnlineLibrary",
                        "service", self.url, "user", "kolibre"], input="kolibre", text=True, timeout=20, check=True)
        suite.new_reader()
        chosen = os.path.join(os.environ["XDG_CONFIG_HOME"], "orvalle-daisy", "choices.json")
        os.makedirs(os.path.dirname(chosen), exist_ok=True)
        with open(chosen, "w") as f:
            json.dump({"format": "orvalle-daisy choices", "version": 1,
                       "library": {"address": self.url, "user": "kolibre"}}, f)
        player = Player(PLAYER, book, keep_places=True)
        try:
            SPEECH.wait("Climbing the Highest Mountain - Orvalle Daisy", player.mark, timeout=20)
            SPEECH.quiet()
            self.bookmark_a_while_in(2)
            # The bookmark goes to the library, which this machine is then in step with.
            wait_for(lambda: len(json.loads(self.library_bookmarks())["bookmarks"]) == 1, 30,
                     "the bookmark to reach the library")
        finally:
            player.close()
        kept = os.path.join(os.environ["XDG_DATA_HOME"], "orvalle-daisy", "bookmarks.json")
        with open(kept) as f:
            self.assertEqual([len(b["bookmarks"]) for b in json.load(f)["books"].values()], [1])

        # The reader removes it on another machine; here, it goes too, and is said to.
        self.remove_library_bookmarks()
        player = Player(PLAYER, book, keep_places=True)
        self.addCleanup(player.close)
        SPEECH.wait("1 bookmark removed, as at the library.", player.mark, timeout=30)
        with open(kept) as f:
            self.assertEqual([len(b["bookmarks"]) for b in json.load(f)["books"].values()], [0])

    def test_a_book_found_by_searching_the_library_and_borrowed_by_keys_alone(self):
        # Given back first (whichever test ran before), the terms accepted: the book is found only
        # by searching.
        self.quillo_library("return", "con_3")
        folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, folder)
        player = Player(PLAYER, folder)
        self.addCleanup(player.close)
        at = SPEECH.wait("Tracks", player.mark)
        key("ctrl+l")
        at = SPEECH.wait("Library address", at)
        type_text(self.url)
        key("Tab")
        type_text("kolibre")
        key("Tab")
        type_text("kolibre")
        key("Return")
        at = SPEECH.wait("Logged on. Your bookshelf is empty.", at, timeout=20)
        key("alt+s")
        # The library's questions in its own words, each named by its question.
        at = SPEECH.wait("What do you want to search by?", at, timeout=20)
        SPEECH.wait("Search by author.", at)
        key("Down")
        at = SPEECH.wait("Search by title.", at)
        key("Return")
        at = SPEECH.wait("Title keywords", at, timeout=20)
        type_text("mountain")
        key("Return")
        at = SPEECH.wait("1 book found.", at, timeout=20)
        at = SPEECH.wait("Climbing the Highest Mountain, Per Sennels, Daisy 2.02, not borrowed", at)
        key("Return")
        SPEECH.wait("Climbing the Highest Mountain downloaded.", at, timeout=60)
        SPEECH.wait("Climbing the Highest Mountain - Orvalle Daisy", at, timeout=20)
        self.assertIn("con_3", self.quillo_library("list"))
        self.assertEqual(len(os.listdir(os.path.join(self.shelf, "con_3"))), 20)


if __name__ == "__main__":
    suite.main()
