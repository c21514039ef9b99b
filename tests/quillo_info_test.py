#!/usr/bin/env python3
"""quillo-info end to end: the real books, a CD image, timeouts and usage errors."""
import json
import os
import re
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
from urllib.parse import unquote, urlparse

import suite

QUILLO_INFO, BOOKS, CUE = sys.argv[1:4]
del sys.argv[1:4]


def run(*args, env_drives=None, cwd=None, extra_env=None):
    env = dict(os.environ)
    env.update(extra_env or {})
    env.pop("QUILLO_CD_DRIVES", None)
    env.pop("QUILLO_DISC_ARGUMENTS", None)
    if env_drives is not None:
        env["QUILLO_CD_DRIVES"] = env_drives
    done = subprocess.run([QUILLO_INFO, *args], capture_output=True, env=env, timeout=60, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


def require_books(test):
    """Skips a test without the shared books, or fails it under CI, where they must be."""
    if not os.path.isdir(BOOKS):
        if os.environ.get("CI"):
            test.fail("books missing: " + BOOKS)
        test.skipTest("the shared books are not beside the project")


def clock(text):
    """Seconds from the clock values real books write (npt=12.3s, 00:01:02.5, 12.3)."""
    text = text.strip()
    if text.startswith("npt="):
        text = text[4:]
    if ":" in text:
        seconds = 0.0
        for part in text.split(":"):
            seconds = seconds * 60 + float(part)
        return round(seconds, 3)
    if text.endswith("ms"):
        return round(float(text[:-2]) / 1000, 3)
    return round(float(text.rstrip("s")), 3)


def split_link(href):
    path, _, fragment = href.partition("#")
    return os.path.basename(unquote(urlparse(path).path)).lower(), unquote(fragment)


def smil_pars(root, links, order=None):
    """Every par of the book's SMIL files in reading order (`order`, else master.smil's, else
    the links'), as lists of (audio, begin, end) clips, and the par index that each (file, id)
    falls in."""
    names = {name.lower(): name for name in os.listdir(root)}
    order = list(order or [])
    if not order and "master.smil" in names:
        master = ET.parse(os.path.join(root, names["master.smil"]))
        order = [split_link(ref.get("src"))[0] for ref in master.iter() if ref.tag.endswith("ref")]
    if not order:
        for link in links:
            name = split_link(link)[0]
            if name not in order:
                order.append(name)
    pars, par_of = [], {}
    for name in order:
        tree = ET.parse(os.path.join(root, names[name]))

        def walk(element, current):
            if element.tag.endswith("par"):
                pars.append([])
                current = len(pars) - 1
            if current is not None:
                if element.get("id") is not None:
                    par_of.setdefault((name, element.get("id")), current)
                if element.tag.endswith("audio"):
                    end = element.get("clip-end", element.get("clipEnd"))
                    begin = element.get("clip-begin", element.get("clipBegin", "0"))
                    pars[current].append((os.path.basename(element.get("src")).lower(),
                                          clock(begin), clock(end) if end else None))
            for child in element:
                walk(child, current)

        walk(tree.getroot(), None)
    return pars, par_of


def spine_order(root):
    """The SMIL files a DAISY 3 package's spine names, lower case; empty for other books."""
    packages = [name for name in os.listdir(root) if name.lower().endswith(".opf")]
    if not packages:
        return []
    package = ET.parse(os.path.join(root, packages[0])).getroot()
    files = {item.get("id"): item.get("href").lower() for item in package.iter() if item.tag.endswith("}item")}
    return [files[ref.get("idref")] for ref in package.iter() if ref.tag.endswith("itemref")]


def element_texts(path):
    """id -> the element's text without markup, white space collapsed."""
    texts = {}
    for element in ET.parse(path).getroot().iter():
        if element.get("id") is not None:
            texts.setdefault(element.get("id"), " ".join("".join(element.itertext()).split()))
    return texts


class RealBooks(unittest.TestCase):
    def setUp(self):
        require_books(self)

    def test_every_section_resolves_to_files_on_the_disc(self):
        # Mountains_skip: its 8 headings and 15 page numbers.
        books = {"dontworrybehappy": 9, "dontworrybehappy-nccOnly": 9,
                 "1Brochure-DAISY-Consortium": 32, "Mountains_skip": 23}
        for folder, sections in books.items():
            with self.subTest(book=folder):
                root = os.path.join(BOOKS, "daisy202", folder)
                code, out, _ = run(root)
                self.assertEqual(code, 0)
                result = json.loads(out.decode("utf-8"))
                self.assertTrue(result["gotCD"])
                self.assertEqual(result["cdType"], "cdDaisy")
                self.assertIsNone(result["audioList"])
                items = result["daisyList"]
                self.assertEqual(len(items), sections)
                real_root = os.path.realpath(root)
                for item in items:
                    smil = unquote(urlparse(item["href"]).path)
                    audio, text = item["audioFilename"], item["textURL"]
                    self.assertTrue(os.path.realpath(audio).startswith(real_root + os.sep), audio)
                    # The SMIL file names this audio file, whatever the case of its link.
                    smil_text = open(self.on_disc(smil), encoding="utf-8", errors="replace").read()
                    name = os.path.basename(audio)
                    self.assertRegex(smil_text, re.compile('src="' + re.escape(name) + '"', re.I))
                    self.assertTrue(os.path.isfile(audio), audio)
                    text_file, _, fragment = text.partition("#")
                    self.assertTrue(os.path.isfile(text_file), text_file)
                    self.assertTrue(fragment)

    def test_clips_agree_with_the_smil_files(self):
        # An oracle of its own: the SMIL files in reading order (the DAISY 3 spine's, else
        # master.smil's, else the order the sections first link them), their pars in document
        # order. Every clip of the book is in exactly one section, in that order, and each
        # section begins with the par its link names.
        for folder in ("daisy202/dontworrybehappy", "daisy202/dontworrybehappy-nccOnly",
                       "daisy202/1Brochure-DAISY-Consortium", "daisy202/Mountains_skip", "daisy3/dontworrybehappy"):
            with self.subTest(book=folder):
                root = os.path.join(BOOKS, folder)
                code, out, _ = run("--clips", root)
                self.assertEqual(code, 0)
                items = json.loads(out.decode("utf-8"))["daisyList"]
                pars, first_par_of = smil_pars(root, [item["href"] for item in items], spine_order(root))
                starts = [first_par_of.get(split_link(item["href"])) for item in items]
                self.assertTrue(all(start is not None for start in starts), starts)
                self.assertEqual(starts, sorted(starts), "sections start in reading order")
                expected = [clip for par in pars[starts[0]:] for clip in par]
                heard = [(os.path.basename(c["audio"]).lower(), c["begin"], c["end"]) for item in items for c in item["clips"]]
                self.assertEqual(heard, expected)
                for item, start in zip(items, starts):
                    if pars[start]:
                        self.assertEqual((os.path.basename(item["clips"][0]["audio"]).lower(), item["clips"][0]["begin"]),
                                         pars[start][0][:2])

    def test_daisy3_edition_says_what_the_daisy202_edition_says(self):
        # Both editions of one book: the sections they share (the same title, and the same
        # title after it) have the same clips, and the same text in each phrase.
        editions = []
        for folder in ("daisy202/dontworrybehappy", "daisy3/dontworrybehappy"):
            code, out, _ = run("--clips", os.path.join(BOOKS, folder))
            self.assertEqual(code, 0)
            editions.append(json.loads(out.decode("utf-8")))
        self.assertEqual(editions[0]["title"], editions[1]["title"])
        self.assertEqual(editions[0]["identifier"], editions[1]["identifier"])
        self.assertEqual(editions[1]["cdType"], "cdDaisy")
        # The package file named instead of its folder is the same disc.
        folder = os.path.join(BOOKS, "daisy3", "dontworrybehappy")
        self.assertEqual(run("--clips", os.path.join(folder, "06-speechgen.opf"))[1], run("--clips", folder)[1])
        texts = {}

        def text(location):
            path, _, fragment = location.partition("#")
            if path not in texts:
                texts[path] = element_texts(path)
            return texts[path].get(fragment)

        def sections(result):
            items = result["daisyList"]
            return {(item["Title"], items[i + 1]["Title"] if i + 1 < len(items) else None):
                    [(os.path.basename(c["audio"]), c["begin"], c["end"], text(c["text"])) for c in item["clips"]]
                    for i, item in enumerate(items)}

        old, new = sections(editions[0]), sections(editions[1])
        shared = sorted(set(old) & set(new))
        self.assertGreaterEqual(len(shared), 4, shared)
        for key in shared:
            with self.subTest(section=key[0]):
                self.assertTrue(new[key])
                self.assertTrue(all(clip[3] for clip in new[key]), new[key])
                self.assertEqual(new[key], old[key])

    @staticmethod
    def on_disc(path):
        if os.path.exists(path):
            return path
        folder, name = os.path.split(path)
        for candidate in os.listdir(folder):
            if candidate.lower() == name.lower():
                return os.path.join(folder, candidate)
        return path

    def test_output_is_utf8_whatever_the_books_encoding(self):
        code, out, _ = run(os.path.join(BOOKS, "daisy202", "windows-1252-ncc-only", "ncc.html"))
        self.assertEqual(code, 0)
        result = json.loads(out.decode("utf-8"))
        self.assertIn("Avertissement légal", [item["Title"] for item in result["daisyList"]])

    def test_arguments_come_before_the_environments_drives(self):
        code, out, _ = run(CUE, env_drives=os.path.join(BOOKS, "daisy202", "dontworrybehappy"))
        self.assertEqual(json.loads(out)["cdType"], "cdMusic")


class Discs(unittest.TestCase):
    def test_a_zipped_book_is_its_unpacked_copy(self):
        # The brochure zipped inside a folder of the archive: the same sections as the folder,
        # read from the cache; an archive climbing out of itself is no book, and writes nothing.
        require_books(self)
        folder = os.path.join(BOOKS, "daisy202", "1Brochure-DAISY-Consortium")
        with tempfile.TemporaryDirectory() as work:
            archive = os.path.join(work, "brochure.zip")
            with zipfile.ZipFile(archive, "w") as zipped:
                for name in sorted(os.listdir(folder)):
                    zipped.write(os.path.join(folder, name), "inside/" + name)
            hostile = os.path.join(work, "hostile.zip")
            with zipfile.ZipFile(hostile, "w") as zipped:
                zipped.writestr("ncc.html", "<html><title>x</title><a href='s.smil#p'>x</a></html>")
                zipped.writestr("../../escaped.txt", "x")
            env = {"XDG_CACHE_HOME": os.path.join(work, "cache")}
            titles = lambda out: [item["Title"] for item in json.loads(out.decode("utf-8"))["daisyList"]]
            code, zipped_out, _ = run(archive, extra_env=env)
            self.assertEqual(code, 0)
            self.assertEqual(titles(zipped_out), titles(run(folder)[1]))
            audio = json.loads(zipped_out.decode("utf-8"))["daisyList"][0]["audioFilename"]
            self.assertTrue(audio.startswith(os.path.join(work, "cache", "quillo", "books") + os.sep), audio)
            code, out, _ = run(hostile, extra_env=env)
            self.assertEqual(json.loads(out.decode("utf-8"))["cdType"], "cdNone")
            self.assertFalse(any("escaped" in name for _, _, names in os.walk(work) for name in names))

    def test_back_matter_is_under_the_entry_before_it_and_no_clip_is_read_twice(self):
        # A made EPUB whose contents name the first of three documents, the middle one read only
        # when gone to: the first entry's clips run through the last document and skip the middle,
        # which has an entry of its own at the end.
        with tempfile.TemporaryDirectory() as work:
            files = {
                "mimetype": "application/epub+zip",
                "META-INF/container.xml": "<container xmlns='urn:oasis:names:tc:opendocument:xmlns:container'>"
                                          "<rootfiles><rootfile full-path='book.opf'/></rootfiles></container>",
                "book.opf": "<package xmlns='http://www.idpf.org/2007/opf' version='3.0' unique-identifier='u'>"
                            "<metadata xmlns:dc='http://purl.org/dc/elements/1.1/'><dc:identifier id='u'>b</dc:identifier>"
                            "<dc:title>Back</dc:title></metadata><manifest>"
                            "<item id='nav' href='nav.xhtml' media-type='application/xhtml+xml' properties='nav'/>"
                            + "".join("<item id='%s' href='%s.xhtml' media-type='application/xhtml+xml'/>" % (n, n)
                                      for n in ("a", "b", "c")) +
                            "</manifest><spine><itemref idref='a'/><itemref idref='b' linear='no'/>"
                            "<itemref idref='c'/></spine></package>",
                "nav.xhtml": "<html xmlns='http://www.w3.org/1999/xhtml' xmlns:epub='http://www.idpf.org/2007/ops'>"
                             "<body><nav epub:type='toc'><ol><li><a href='a.xhtml'>First</a></li></ol></nav>"
                             "</body></html>",
            }
            for n in ("a", "b", "c"):
                files[n + ".xhtml"] = "<html xmlns='http://www.w3.org/1999/xhtml'><body><p id='%s'>%s</p></body></html>" % (n, n)
            for name, text in files.items():
                os.makedirs(os.path.dirname(os.path.join(work, name)), exist_ok=True)
                with open(os.path.join(work, name), "w") as f:
                    f.write(text)
            code, out, _ = run("--clips", work)
            self.assertEqual(code, 0)
            entries = json.loads(out)["daisyList"]
            self.assertEqual([(e["Title"], [split_link(c["text"])[1] for c in e["clips"]]) for e in entries],
                             [("First", ["a", "c"]), ("b", ["b"])])
        # The shared EPUBs: no clip is read twice.
        require_books(self)
        for name in sorted(os.listdir(os.path.join(BOOKS, "epub3"))):
            with self.subTest(book=name):
                code, out, _ = run("--clips", os.path.join(BOOKS, "epub3", name))
                self.assertEqual(code, 0)
                clips = [(c["text"], c.get("audio"), c.get("begin"))
                         for e in json.loads(out)["daisyList"] for c in e["clips"]]
                self.assertEqual(len(clips), len(set(clips)), "a clip read twice")

    def test_every_shared_epub_is_read_as_its_contents_say(self):
        # Each shared EPUB: its entries (with the one for what comes before the first, and for
        # parts the contents leave out), the first and the last, whether it is recorded, and how
        # many entries start where the next one does (a section whose first words are its page
        # number: the page's entry has them).
        require_books(self)
        books = {
            "accessible_epub_3": (49, "SPi Global", "Cover", False, 0),
            "childrens-literature": (115, "Children's Literature", "260", False, 4),
            "georgia-pls-ssml": (18, "GEORGIA", "ENCYCLOPAEDIA BRITANNICA", False, 0),
            "mol-audio": (2, "Entry page", "Content with Media Overlay", True, 0),
            "mol-audio-no-clipend": (2, "Entry page", "Content with Media Overlay", True, 0),
            "mol-navigation": (2, "Chapter 1", "Chapter 2", True, 0),
            "wasteland": (6, "I. THE BURIAL OF THE DEAD", 'NOTES ON "THE WASTE LAND"', False, 0),
            "wasteland-otf-obf": (6, "I. THE BURIAL OF THE DEAD", 'NOTES ON "THE WASTE LAND"', False, 0),
        }
        self.assertEqual(sorted(books), sorted(os.listdir(os.path.join(BOOKS, "epub3"))), "a row for each book")
        for name, (count, first, last, recorded, sharing) in books.items():
            with self.subTest(book=name):
                code, out, err = run(os.path.join(BOOKS, "epub3", name))
                self.assertEqual(code, 0, err)
                result = json.loads(out.decode("utf-8"))
                self.assertEqual((result["cdType"], result["format"], result["readProblem"]), ("cdDaisy", "EPUB 3", ""))
                entries = result["daisyList"]
                self.assertEqual((len(entries), entries[0]["Title"], entries[-1]["Title"]), (count, first, last))
                self.assertEqual(any(e["audioFilename"] for e in entries), recorded)
                self.assertEqual(len([e for e in entries if not e["textURL"]]), sharing)
                for entry in entries:
                    if entry["textURL"]:
                        self.assertTrue(os.path.isfile(entry["textURL"].partition("#")[0]), entry)

    def test_cd_image(self):
        for image in (CUE, CUE[:-4] + ".bin"):
            with self.subTest(image=image):
                code, out, _ = run(image)
                self.assertEqual(code, 0)
                result = json.loads(out)
                self.assertEqual(result["cdType"], "cdMusic")
                self.assertIsNone(result["daisyList"])
                self.assertEqual(len(result["audioList"]), 3)
                self.assertTrue(result["audioList"][1].endswith("#2"))

    def test_any_folder_name_is_one_disc(self):
        # A ':' does not split a disc in two; after '--' a name that looks like an option is a disc.
        require_books(self)
        book = os.path.join(BOOKS, "daisy202", "dontworrybehappy")
        with tempfile.TemporaryDirectory() as folder:
            for name, args in (("Title: Subtitle", None), ("-name", ["--", "-name"])):
                with self.subTest(name=name):
                    os.symlink(book, os.path.join(folder, name))
                    code, out, _ = run(*(args or [os.path.join(folder, name)]), cwd=folder)
                    self.assertEqual(code, 0)
                    result = json.loads(out)
                    self.assertEqual(result["cdType"], "cdDaisy")
                    self.assertEqual(len(result["daisyList"]), 9)

    def test_folder_without_a_book(self):
        with tempfile.TemporaryDirectory() as folder:
            code, out, _ = run(folder)
            self.assertEqual(code, 0)
            result = json.loads(out)
            self.assertEqual(result["cdType"], "cdNone")
            self.assertIsNone(result["daisyList"])
            self.assertIsNone(result["audioList"])

    def test_no_drive_times_out(self):
        code, out, _ = run("--timeout", "0.3", env_drives="")
        self.assertEqual(code, 1)
        result = json.loads(out)
        self.assertFalse(result["gotCD"])
        self.assertEqual(result["cdType"], "cdNone")

    def test_usage_errors(self):
        # A disc that is not there is an error too, not an empty drive taken for a CD.
        for args in (["--timeout"], ["--timeout", "soon"], ["--timeout", "-1"], ["--bogus"], ["/no/such/book"]):
            with self.subTest(args=args):
                code, out, err = run(*args)
                self.assertEqual(code, 2)
                self.assertEqual(out, b"")
                self.assertEqual(len(err.decode().strip().splitlines()), 1)


if __name__ == "__main__":
    suite.main()
