#!/usr/bin/python3
"""Books without recordings read aloud by the installed player through the real
speech-dispatcher. Its only output module writes each text it is given, with the rate, pitch,
volume and voice asked for, to a file, and takes half a second to "say" it, as a voice would take time."""
import json
from html import escape
import os
import re
import shutil
import subprocess
import tempfile
import threading
import time
import unittest

from speechd_capture import start_dispatcher, stop, wait_for
import suite

PREFIX = os.environ["ORVALLE_PREFIX"]
BOOKS = os.environ["ORVALLE_BOOKS"]
ARTIFACTS = os.environ["ORVALLE_ARTIFACTS"]
PLAYER = os.path.join(PREFIX, "bin", "OrvalleDaisy")
SPOKEN = os.path.join(ARTIFACTS, "spoken.txt")
# When each utterance ended, one line each, in seconds.
ENDED = os.path.join(ARTIFACTS, "ended.txt")
NCC_ONLY = os.path.join(BOOKS, "daisy202", "windows-1252-ncc-only")


def heard():
    """(rate, pitch, volume, voice, text) of each utterance so far."""
    with open(SPOKEN, encoding="utf-8", errors="replace") as f:
        return [tuple(line.rstrip("\n").split(" ", 4)) for line in f if line.strip()]


def spoken():
    """(rate, text) of each utterance so far."""
    return [(said[0], said[4]) for said in heard()]


def texts():
    return [text for _, text in spoken()]


def setUpModule():
    global DISPATCHER
    # Each text takes half a second to "say", as a voice takes time: Pause has something to stop.
    DISPATCHER = start_dispatcher(SPOKEN, ARTIFACTS, with_settings=True, seconds=0.5,
                                  then=r'date +%s.%N >> \"' + ENDED + r'\"')


def tearDownModule():
    stop(DISPATCHER)


def write_book(folder, sections, recorded=(), language="", tone_seconds=1):
    """A DAISY 2.02 book: `sections` is a list of (title, [phrase, ...]); the sections whose
    index is in `recorded` have `tone_seconds` of tone instead of text."""
    os.makedirs(folder)
    ncc, smil, html = [], [], []
    for s, (title, phrases) in enumerate(sections):
        ncc.append("<h1><a href='s.smil#s%d'>%s</a></h1>" % (s, title))
        for p, phrase in enumerate(phrases):
            ident = "s%d" % s if p == 0 else "s%dp%d" % (s, p)
            audio = ("<audio src='tone.wav' clip-begin='npt=0s' clip-end='npt=%ds'/>" % tone_seconds
                     if s in recorded else "")
            smil.append("<par id='%s'><text src='t.html#t%dp%d'/>%s</par>" % (ident, s, p, audio))
            html.append("<p id='t%dp%d'>%s</p>" % (s, p, escape(phrase)))
    if recorded:
        subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", "-b", "16", os.path.join(folder, "tone.wav"),
                        "synth", str(tone_seconds), "sine", "440", "vol", "0.3"], check=True)
    with open(os.path.join(folder, "ncc.html"), "w") as f:
        meta = "<meta name='dc:language' content='%s'>" % language if language else ""
        f.write("<html><head><title>Book</title>%s</head><body>%s</body></html>" % (meta, "".join(ncc)))
    with open(os.path.join(folder, "s.smil"), "w") as f:
        f.write("<smil><body><seq>%s</seq></body></smil>" % "".join(smil))
    with open(os.path.join(folder, "t.html"), "w") as f:
        f.write("<html><body>%s</body></html>" % "".join(html))


def write_epub(folder, documents, toc, version="3.0"):
    """An EPUB without media overlays: `documents` maps each content document's name to its
    body, in spine order; `toc` is a list of (title, link): a navigation document's for EPUB 3,
    an NCX's for EPUB 2."""
    os.makedirs(os.path.join(folder, "META-INF"))
    epub3 = version.startswith("3")
    navigation = ("<item id='nav' href='nav.xhtml' media-type='application/xhtml+xml' properties='nav'/>" if epub3
                  else "<item id='ncx' href='toc.ncx' media-type='application/x-dtbncx+xml'/>")
    files = {
        "mimetype": "application/epub+zip",
        "META-INF/container.xml": "<container xmlns='urn:oasis:names:tc:opendocument:xmlns:container'><rootfiles>"
                                  "<rootfile full-path='book.opf'/></rootfiles></container>",
        "book.opf": "<package xmlns='http://www.idpf.org/2007/opf' version='%s' unique-identifier='u'>"
                    "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:identifier id='u'>text-epub"
                    "</dc:identifier><dc:title>Text</dc:title><dc:language>en</dc:language></metadata><manifest>"
                    "%s%s</manifest><spine%s>%s</spine></package>" % (
                        version, navigation,
                        "".join("<item id='d%d' href='%s' media-type='application/xhtml+xml'/>" % (n, name)
                                for n, name in enumerate(documents)),
                        "" if epub3 else " toc='ncx'",
                        "".join("<itemref idref='d%d'/>" % n for n in range(len(documents)))),
    }
    if epub3:
        files["nav.xhtml"] = ("<html xmlns='http://www.w3.org/1999/xhtml' xmlns:epub='http://www.idpf.org/2007/ops'>"
                              "<body><nav epub:type='toc'><ol>%s</ol></nav></body></html>" % "".join(
                                  "<li><a href='%s'>%s</a></li>" % (link, escape(title)) for title, link in toc))
    else:
        files["toc.ncx"] = ("<ncx xmlns='http://www.daisy.org/z3986/2005/ncx/' version='2005-1'><navMap>%s</navMap>"
                            "</ncx>" % "".join(
                                "<navPoint id='n%d' playOrder='%d'><navLabel><text>%s</text></navLabel>"
                                "<content src='%s'/></navPoint>" % (n, n + 1, escape(title), link)
                                for n, (title, link) in enumerate(toc)))
    for name, body in documents.items():
        files[name] = "<html xmlns='http://www.w3.org/1999/xhtml'><body>%s</body></html>" % body
    for name, text in files.items():
        with open(os.path.join(folder, name), "w") as f:
            f.write(text)


class Player:
    """The installed player; what it prints (its status texts with --print-status) is gathered
    as it comes."""

    def __init__(self, *arguments, fresh=True):
        if fresh:
            suite.new_reader()
        env = dict(os.environ, QUILLO_AUDIO_SINK="fakesink sync=true", QUILLO_CD_DRIVES="")
        env.pop("QUILLO_DISC_ARGUMENTS", None)
        env.pop("QT_QPA_PLATFORM", None)
        self.process = subprocess.Popen([PLAYER, *arguments], env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.printed = []
        self.reader = threading.Thread(target=lambda: self.printed.extend(self.process.stdout), daemon=True)
        self.reader.start()

    def output(self):
        return "".join(self.printed)

    def keys(self, *names):
        found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--pid", str(self.process.pid),
                                "--name", "."], capture_output=True, text=True, timeout=30)
        # The newest window: a dialog open over the main window takes the keys.
        subprocess.run(["xdotool", "windowfocus", "--sync", found.stdout.split()[-1]], check=True)
        for name in names:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)
            time.sleep(0.2)

    def finish(self, timeout=60):
        """Waits for the player to end by itself; its output, once it ended with status 0."""
        self.process.wait(timeout)
        self.reader.join(10)
        if self.process.returncode != 0:
            raise AssertionError("the player ended with status %s:\n%s" % (self.process.returncode,
                                                                             self.output()[-4000:]))
        return self.output()

    def close(self):
        """Asks the player to leave as the session does (SIGTERM); it must end with status 0."""
        if self.process.poll() is None:
            self.process.terminate()
        self.finish(timeout=20)


class ReadAloud(unittest.TestCase):
    def setUp(self):
        open(SPOKEN, "w").close()
        self.folder = tempfile.mkdtemp(dir=ARTIFACTS)
        self.addCleanup(shutil.rmtree, self.folder)

    def test_a_navigation_file_alone_is_read_by_its_headings(self):
        if not os.path.isdir(NCC_ONLY):
            self.fail("books missing: " + NCC_ONLY) if os.environ.get("CI") else self.skipTest("no shared books")
        info = subprocess.run([os.path.join(PREFIX, "bin", "quillo-info"), NCC_ONLY], capture_output=True,
                              text=True, env=dict(os.environ, QUILLO_CD_DRIVES=""))
        titles = [item["Title"] for item in json.loads(info.stdout)["daisyList"]]
        player = Player("--play", "--quit-at-end", "--print-status", NCC_ONLY)
        output = player.finish(timeout=120)
        self.assertEqual(texts(), titles, output)
        self.assertIn("Finished - " + titles[-1], output)

    def test_a_text_only_and_a_mixed_book_are_read_in_order(self):
        sections = [("One", ["First phrase.", "Second & <last> one."]), ("Two", ["Recorded."]),
                    ("Three", ["Third\tsection.", "x" * 3000])]
        # A word longer than the server takes at once comes in two parts.
        for name, recorded, expected in [
                ("text", (), ["First phrase.", "Second & <last> one.", "Recorded.", "Third section.", "x" * 2000, "x" * 1000]),
                ("mixed", (1,), ["First phrase.", "Second & <last> one.", "Third section.", "x" * 2000, "x" * 1000])]:
            open(SPOKEN, "w").close()
            book = os.path.join(self.folder, name)
            # The mixed book is in a language that no voice has: the default voice reads it.
            write_book(book, sections, recorded, language="tlh" if recorded else "")
            output = Player("--play", "--quit-at-end", "--print-status", book).finish()
            self.assertEqual(texts(), expected, output)
            statuses = output.splitlines()
            self.assertEqual(statuses[-1], "Finished - Three")
            self.assertIn("Playing - Two", statuses)

    def test_an_epub_without_overlays_is_read_aloud_sentence_by_sentence_in_reading_order(self):
        book = os.path.join(self.folder, "epub")
        write_epub(book, {
            "c1.xhtml": "<h1>Chapter one</h1><p>First <em>paragraph</em>. Its second sentence!</p>"
                        "<ul><li>An item.</li>"
                        "<li><p>A paragraph in an item.</p></li></ul><p id='empty'> </p>"
                        "<figure><img src='map.png' alt='A map'/><figcaption>The island.</figcaption></figure>"
                        "<p><img src='rule.png' alt=''/></p>",
            "c2.xhtml": "<p>Before the section.</p><section id='two'><h2>Two</h2>"
                        "<table><tr><td>A cell.</td><td>Another.</td></tr></table></section>",
        }, [("One", "c1.xhtml"), ("Two", "c2.xhtml#two")])
        output = Player("--play", "--quit-at-end", "--print-status", book).finish()
        # A sentence at a time.
        self.assertEqual(texts(), ["Chapter one", "First paragraph.", "Its second sentence!", "An item.",
                                   "A paragraph in an item.", "Image: A map", "The island.",
                                   "Before the section.", "Two", "A cell.", "Another."], output)
        statuses = output.splitlines()
        self.assertIn("Playing - Two", statuses)
        self.assertEqual(statuses[-1], "Finished - Two")
        # With View > Read Image Descriptions off (kept in the reader's choices), the image is
        # passed over and all else is read as before.
        open(SPOKEN, "w").close()
        config = os.environ.get("XDG_CONFIG_HOME") or os.path.join(os.path.expanduser("~"), ".config")
        os.makedirs(os.path.join(config, "orvalle-daisy"), exist_ok=True)
        with open(os.path.join(config, "orvalle-daisy", "choices.json"), "w") as f:
            json.dump({"format": "orvalle-daisy choices", "version": 1, "view": {"imageDescriptions": False}}, f)
        output = Player("--play", "--quit-at-end", "--print-status", book, fresh=False).finish()
        self.assertEqual(texts(), ["Chapter one", "First paragraph.", "Its second sentence!", "An item.",
                                   "A paragraph in an item.", "The island.", "Before the section.", "Two",
                                   "A cell.", "Another."], output)

    def test_text_beside_blocks_and_the_back_matter_are_spoken_in_their_place(self):
        # Text directly in a division that also holds a paragraph, a hidden span, a sentence with
        # abbreviations, and a last document that the contents do not name: all read, in order.
        book = os.path.join(self.folder, "loose")
        write_epub(book, {
            "c1.xhtml": "<h1>One</h1><div>Text before the paragraph.<p>A paragraph.</p>"
                        "Text after <em>it</em>.<span hidden=''>Never said.</span></div>"
                        "<p>He joined the U.S. Army in St. Louis. It rained.</p>",
            "notes.xhtml": "<h1>Back matter</h1><p>The last words.</p>",
        }, [("One", "c1.xhtml")])
        output = Player("--play", "--quit-at-end", "--print-status", book).finish()
        self.assertEqual(texts(), ["One", "Text before the paragraph.", "A paragraph.", "Text after it.",
                                   "He joined the U.S. Army in St. Louis.", "It rained.", "Back matter",
                                   "The last words."], output)
        self.assertEqual(output.splitlines()[-1], "Finished - One")

    def test_a_phrase_in_another_language_inside_a_paragraph_is_spoken_in_its_own(self):
        book = os.path.join(self.folder, "languages")
        write_epub(book, {"c.xhtml": "<p>He said <span lang='fr'>bonjour tout le monde</span> and left.</p>"
                                     "<p>Then <span lang='de'>auf Wiedersehen</span> said she.</p>"
                                     "<p>Once <span lang='de'>mehr</span>.</p><p xml:lang='fr'>Au revoir.</p>"},
                   [("One", "c.xhtml")])
        output = Player("--play", "--quit-at-end", "--print-status", book).finish()
        # Each run to the server in its language: the voice it picks for it. German has no voice
        # there: it is read in the book's, and said once.
        self.assertEqual([(voice, text) for _, _, _, voice, text in heard()],
                         [("en", "He said"), ("fr", "bonjour tout le monde"), ("en", "and left."),
                          ("en", "Then"), ("en", "auf Wiedersehen"), ("en", "said she."),
                          ("en", "Once"), ("en", "mehr."), ("fr", "Au revoir.")], output)
        self.assertEqual(output.splitlines().count("No voice for German."), 1, output)

    def test_math_is_spoken_by_its_alttext_else_by_the_engine(self):
        book = os.path.join(self.folder, "math")
        mathml = "<math xmlns='http://www.w3.org/1998/Math/MathML'"
        write_epub(book, {"c.xhtml": "<p>Text before block math.</p>"
                                     + mathml + " display='block' alttext='E equals m c squared'>"
                                     "<mi>E</mi><mo>=</mo><mi>m</mi><msup><mi>c</mi><mn>2</mn></msup></math>"
                                     + mathml + " display='block'><mi>x</mi><mo>=</mo>"
                                     "<mfrac><mi>a</mi><mi>b</mi></mfrac></math>"
                                     "<p>So " + mathml + "><msqrt><mn>2</mn></msqrt></math> is irrational.</p>"},
                   [("One", "c.xhtml")])
        output = Player("--play", "--quit-at-end", "--print-status", book).finish()
        self.assertEqual(texts(), ["Text before block math.", "E equals m c squared", "x equals a over b",
                                   "So the square root of 2 is irrational."], output)

    def test_a_closed_details_is_read_by_its_summary_and_opened_by_ctrl_enter(self):
        book = os.path.join(self.folder, "details")
        write_epub(book, {"c.xhtml": "<p>Before.</p><details><summary>Show the answer</summary>"
                                     "<p>Forty-two.</p></details><p>After.</p>"}, [("One", "c.xhtml")])
        player = Player("--print-status", book)
        self.addCleanup(player.close)
        player.keys("Return")
        wait_for(lambda: "After." in texts(), what="the reading past the details (%r)" % texts())
        self.assertEqual(texts()[-3:], ["Before.", "Show the answer, collapsed", "After."])
        # In the text pane, Ctrl+Enter on the summary opens it: its contents are read.
        player.keys("alt+x", "ctrl+Home", "Down", "ctrl+Return")
        wait_for(lambda: "Forty-two." in texts(), what="the details opened (%r)" % texts())
        wait_for(lambda: texts()[-1] == "After.", what="the reading on (%r)" % texts())
        self.assertNotIn("Show the answer, collapsed", texts()[3:])

    def test_the_pauses_after_headings_and_paragraphs_last_as_long_as_chosen(self):
        book = os.path.join(self.folder, "pauses")
        write_epub(book, {"c.xhtml": "<h1>One</h1><p>First.</p><p>Second.</p><h2>Two</h2><p>Last.</p>"},
                   [("One", "c.xhtml")])
        said = ["One", "First.", "Second.", "Two", "Last."]
        # After each of the first four, in ms, when the pauses are short: a heading's 500, a
        # paragraph's 250; long ones are twice that, and none are none.
        short = [500, 250, 250, 500]
        gaps = {}
        for key, length, words in [("n", 0, "No"), ("s", 1, "Short"), ("l", 2, "Long")]:
            with self.subTest(pauses=words):
                open(SPOKEN, "w").close()
                open(ENDED, "w").close()
                player = Player("--print-status", "--quit-at-end", book, fresh=length == 0)
                player.keys("alt+e", "p", key)
                wait_for(lambda: "%s pauses after headings and paragraphs." % words in player.output(),
                         what="the choice (%r)" % player.output()[-200:])
                player.keys("alt+t", "Return")
                output = player.finish()
                self.assertEqual(texts(), said, output)
                with open(ENDED) as f:
                    ended = [float(line) for line in f if line.strip()]
                # From one utterance's end to the next one's: its half second, the pause, and
                # the way through the player and the server.
                gaps[length] = [round((b - a) * 1000) - 500 for a, b in zip(ended, ended[1:])]
                for gap, pause in zip(gaps[length], short):
                    self.assertGreaterEqual(gap, pause * length, "ms between utterances: %s" % gaps)
        # What the way through adds is what it adds without pauses.
        way = sorted(gaps[0])[len(gaps[0]) // 2]
        for length in (1, 2):
            for gap, pause in zip(gaps[length], short):
                self.assertLess(gap - way, pause * length + 300, "ms between utterances: %s" % gaps)

    def test_an_epub_2_is_read_aloud_from_its_ncx(self):
        book = os.path.join(self.folder, "epub2")
        write_epub(book, {"a.xhtml": "<h1 id='one'>One</h1><p>Said first. Then this.</p>",
                          "b.xhtml": "<h1 id='two'>Two</h1><p>Last.</p>"},
                   [("One", "a.xhtml#one"), ("Two", "b.xhtml#two")], version="2.0")
        output = Player("--play", "--quit-at-end", "--print-status", book).finish()
        self.assertEqual(texts(), ["One", "Said first.", "Then this.", "Two", "Last."], output)
        self.assertEqual(output.splitlines()[-1], "Finished - Two")

    def test_a_hostile_book_gives_no_command_and_is_read_whole(self):
        # Its language carries a command for every client of the server after a line break, and
        # a phrase is longer than the server takes at once, in characters of more than a byte.
        long = " ".join("Phrase %d \u00e9t\u00e9." % n for n in range(2500))
        book = os.path.join(self.folder, "hostile")
        write_book(book, [("One", ["Before.", long]), ("Two", ["After."])], language="en&#13;&#10;SET all RATE -90")
        output = Player("--play", "--quit-at-end", "--print-status", book).finish(timeout=120)
        said = spoken()
        self.assertEqual({rate for rate, _ in said}, {"0"}, "the rate of the voice")
        self.assertEqual(said[0][1], "Before.")
        self.assertEqual(said[-1][1], "After.", output)
        self.assertEqual(" ".join(text for _, text in said[1:-1]), long)
        self.assertLessEqual(max(len(text.encode()) for _, text in said), 2000)

    def test_pause_next_and_speed_act_on_the_voice(self):
        book = os.path.join(self.folder, "keys")
        write_book(book, [("One", ["Phrase %d." % n for n in range(1, 40)]), ("Two", ["Next section."])])
        player = Player("--print-status", book)
        self.addCleanup(player.close)
        player.keys("Return")
        wait_for(lambda: "Phrase 2." in texts(), what="the reading to go on (%r)" % texts())
        player.keys("ctrl+Up", "ctrl+Up", "ctrl+Up", "ctrl+Up", "ctrl+Up")  # 1.5 times: rate 25
        wait_for(lambda: spoken() and spoken()[-1][0] == "25", what="the faster rate (%r)" % spoken()[-3:])
        player.keys("space")
        # Paused once the player says so; then nothing more is said for a while.
        wait_for(lambda: "Paused - One" in player.output(), what="the pause (%r)" % player.output()[-200:])
        paused_at = len(texts())
        time.sleep(1.5)
        self.assertEqual(len(texts()), paused_at, "still speaking while paused: %r" % texts()[paused_at:])
        last = texts()[-1]
        player.keys("space")  # the phrase again, from its start
        wait_for(lambda: len(texts()) > paused_at, what="speech to resume")
        self.assertEqual(texts()[paused_at], last)
        player.keys("ctrl+Right")
        wait_for(lambda: "Next section." in texts(), what="Next to reach the next section (%r)" % texts()[-3:])

    def test_read_selection_speaks_only_the_selected_text_and_pauses_the_reading(self):
        book = os.path.join(self.folder, "selection")
        write_book(book, [("One", ["Alpha beta gamma."] + ["Phrase %d." % n for n in range(1, 40)])],
                   language="en")
        player = Player("--print-status", book)
        self.addCleanup(player.close)
        player.keys("Return")
        wait_for(lambda: "Alpha beta gamma." in texts(), what="the reading (%r)" % texts())
        player.keys("alt+x", "ctrl+shift+Return")
        wait_for(lambda: "No text is selected in the text pane." in player.output(),
                 what="the answer without a selection (%r)" % player.output()[-200:])
        # The first word of the section's text, selected with Shift and Right.
        player.keys("ctrl+Home", *["shift+Right"] * 5, "ctrl+shift+Return")
        wait_for(lambda: texts()[-1] == "Alpha", what="the selection spoken (%r)" % texts()[-3:])
        count = len(texts())
        time.sleep(1.5)
        self.assertEqual(len(texts()), count, "read on after the selection: %r" % texts()[count:])
        self.assertIn("Paused - One", player.output())

    def test_an_image_described_at_length_says_so_and_its_description_is_read_on_request(self):
        book = os.path.join(self.folder, "described")
        write_epub(book, {
            "c1.xhtml": "<h1>Maps</h1><img src='m.png' alt='A map' aria-describedby='d'/>"
                        + "".join("<p>Phrase %d.</p>" % n for n in range(1, 40))
                        + "<p id='d'>Three islands and a reef.</p>",
        }, [("Maps", "c1.xhtml")])
        player = Player("--print-status", book)
        self.addCleanup(player.close)
        player.keys("Return")
        wait_for(lambda: "Description available." in texts(), what="the image (%r)" % texts())
        # In the text pane, on the image's line: its description, and no more.
        player.keys("alt+x", "ctrl+Home", "Down", "ctrl+shift+d")
        wait_for(lambda: texts()[-1] == "Three islands and a reef.",
                 what="the description spoken (%r)" % texts()[-3:])
        count = len(texts())
        time.sleep(1.5)
        self.assertEqual(len(texts()), count, "read on after the description: %r" % texts()[count:])

    def test_the_voice_chosen_is_what_the_server_receives_and_is_kept(self):
        book = os.path.join(self.folder, "voice")
        write_book(book, [("One", ["Phrase %d." % n for n in range(1, 60)])], language="en")
        player = Player("--print-status", book)
        self.addCleanup(player.close)
        player.keys("ctrl+shift+v")
        # The voices for the book's language come first, after the language's own choice.
        player.keys("Down", "Down", "Tab", "ctrl+a", "4", "0", "Tab", "ctrl+a", "minus", "2", "0", "Escape")
        player.keys("Return")
        try:
            wait_for(lambda: heard(), what="speech")
        except AssertionError:
            self.fail(player.output())
        self.assertEqual(heard()[0][:4], ("40", "-20.00", "0.00", "en-second"), heard()[0])
        # Faster goes on from the reader's rate.
        player.keys("ctrl+Up", "ctrl+Up")
        wait_for(lambda: int(heard()[-1][0]) > 40, what="a faster rate (%r)" % heard()[-2:])
        player.close()
        open(SPOKEN, "w").close()
        player = Player("--print-status", book, fresh=False)
        self.addCleanup(player.close)
        player.keys("Return")
        wait_for(lambda: heard(), what="speech after a restart")
        self.assertEqual(heard()[0][:4], ("40", "-20.00", "0.00", "en-second"), "the voice kept")

    def test_a_recorded_book_is_read_with_speech_and_back_from_the_phrase_being_read(self):
        book = os.path.join(self.folder, "recorded")
        phrases = ["Phrase %d." % n for n in range(1, 7)]
        # Each phrase's recording lasts longer than the keys below take: the phrase moved to is
        # still the one being read when speech is asked for.
        write_book(book, [("One", phrases)], recorded=(0,), tone_seconds=4)
        player = Player("--print-status", book)
        self.addCleanup(player.close)
        player.keys("Return")
        wait_for(lambda: "Playing - One" in player.output(), what="the recording to play")
        player.keys("alt+Down", "alt+Down")  # to the third phrase's recording
        self.assertEqual(texts(), [], "the recording is what is heard")
        player.keys("ctrl+shift+r")
        wait_for(lambda: texts(), what="speech")
        # From the phrase being read on, each once.
        self.assertEqual(texts()[0], phrases[2])
        wait_for(lambda: len(texts()) >= 3, what="speech to go on (%r)" % texts())
        said = texts()
        self.assertEqual(said, phrases[2:2 + len(said)])
        player.keys("ctrl+shift+r")
        wait_for(lambda: "The recordings are played." in player.output(), what="the recordings again")
        count = len(texts())
        # The recording plays on to the book's end, and nothing more is spoken.
        try:
            wait_for(lambda: "Finished - One" in player.output(), what="the end")
        except AssertionError:
            self.fail("no end: %r %r" % (player.output(), heard()))
        self.assertEqual(len(texts()), count, "still spoken after going back to the recording")


if __name__ == "__main__":
    suite.main()
