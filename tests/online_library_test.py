#!/usr/bin/env python3
"""quillo-library end to end, against a real DAISY Online Delivery Protocol server (v2.0.2) on
127.0.0.1: log on, the bookshelf, a book downloaded whole and read by quillo-info, the lastmark,
the return; and a library that lends hostile books or answers badly."""
import filecmp
import http.server
import json
import os
import resource
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import suite

QUILLO_LIBRARY, QUILLO_INFO, KADOS, BOOKS = sys.argv[1:5]
del sys.argv[1:5]
MOUNTAINS = os.path.join(BOOKS, "daisy202", "Mountains_skip")

# Books that lie: (id, title, [(file name the library gives, file served, declared bytes)]).
NCC = b"<html><head><title>x</title></head><body><h1 id='a'><a href='a.smil#p'>x</a></h1></body></html>"
HOSTILE = [
    (20, "Larger than said", [("ncc.html", "ncc.html", len(NCC) - 10)]),
    (21, "Smaller than said", [("ncc.html", "ncc.html", len(NCC) + 10)]),
    (22, "Climbing out", [("ncc.html", "ncc.html", len(NCC)), ("../../escaped.html", "other.html", len(NCC))]),
    (23, "Absolute", [("ncc.html", "ncc.html", len(NCC)), ("/tmp/quillo-absolute.html", "other.html", len(NCC))]),
    (24, "Not a book", [("readme.txt", "ncc.html", len(NCC))]),
]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def hostile_sql():
    lines = []
    for number, (content, title, files) in enumerate(HOSTILE):
        lines.append(f"INSERT INTO contents VALUES({content}, 1, 1, '{title}', '2024-01-01', '2024-01-01');")
        for k, (key, value) in enumerate([("dc:title", title), ("dc:identifier", f"con_{content}"),
                                          ("dc:format", "Daisy 2.02")]):
            lines.append(f"INSERT INTO content_metadata VALUES({1000 + content * 10 + k}, {content}, '{key}', "
                         f"'{value}', '2024-01-01', '2024-01-01');")
        for k, (local, served, size) in enumerate(files):
            lines.append(f"INSERT INTO content_resources VALUES({2000 + content * 10 + k}, {content}, '{local}', "
                         f"{size}, 'text/html', '2024-01-01', '2024-01-01', '{served}');")
        lines.append(f"INSERT INTO user_contents VALUES({100 + number}, 1, {content}, 1, 2, 0, 0, NULL, 1, "
                     "'2024-01-01', '2024-01-01');")
    return "\n".join(lines) + "\n"


class Library(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if shutil.which("php") is None:
            if os.environ.get("CI"):
                raise AssertionError("php is not installed")
            raise unittest.SkipTest("php is not installed")
        cls.scratch = tempfile.mkdtemp(prefix="online-library-")
        state = os.path.join(cls.scratch, "server")
        os.makedirs(state)
        sql = os.path.join(cls.scratch, "hostile.sql")
        with open(sql, "w") as f:
            f.write(hostile_sql())
        cls.port = free_port()
        started = subprocess.run(["bash", os.path.join(KADOS, "start.sh"), str(cls.port), state, sql],
                                 capture_output=True, text=True, timeout=60)
        if started.returncode != 0:
            raise AssertionError("the server did not start: " + started.stderr)
        cls.server_pid = int(started.stdout.split()[0].split("=")[1])
        cls.url = started.stdout.split()[1].split("=", 1)[1]
        for content, _, _ in HOSTILE:
            folder = os.path.join(state, "public", "contents", str(content), "resources")
            os.makedirs(folder)
            for name in ("ncc.html", "other.html"):
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(NCC)

    @classmethod
    def tearDownClass(cls):
        os.kill(cls.server_pid, 15)
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def setUp(self):
        self.data = tempfile.mkdtemp(dir=self.scratch)
        self.library = os.path.join(self.data, "orvalle-daisy", "library", f"127.0.0.1_{self.port}")

    def run_library(self, *args, password="kolibre", stdin=None, url=None, terms=True):
        env = dict(os.environ, XDG_DATA_HOME=self.data)
        env.pop("QUILLO_LIBRARY_PASSWORD", None)
        if password is not None:
            env["QUILLO_LIBRARY_PASSWORD"] = password
        command = [QUILLO_LIBRARY, "--url", url or self.url, "--user", "kolibre"]
        command += (["--accept-terms"] if terms else []) + list(args)
        done = subprocess.run(command, capture_output=True, text=True, env=env, input=stdin or "", timeout=120)
        return done.returncode, done.stdout, done.stderr

    def leftovers(self):
        """Every file under the reader's data folder and the server's, but the book's own."""
        found = []
        for root, _, files in os.walk(self.data):
            found += [os.path.relpath(os.path.join(root, f), self.data) for f in files]
        return found

    def test_a_book_borrowed_read_marked_and_returned(self):
        # The terms of service are asked for before anything else, and declining them stops there.
        status, out, err = self.run_library("list", terms=False)
        self.assertEqual((status, out), (1, ""))
        self.assertIn("free to use", err)
        self.assertIn("terms of service must be accepted", err)

        status, out, err = self.run_library("list")
        self.assertEqual(status, 0, err)
        shelf = {book["id"]: book for book in json.loads(out)}
        mountain = shelf["con_3"]
        self.assertEqual(mountain["title"], "Climbing the Highest Mountain")
        self.assertEqual(mountain["creators"], ["Per Sennels"])
        self.assertEqual(mountain["format"], "Daisy 2.02")
        self.assertEqual(mountain["metadata"]["dc:publisher"], ["DAISY Consortium"])
        self.assertGreater(mountain["size"], 0)
        self.assertEqual(json.loads(self.run_library("list", "new")[1]), [])

        # The password may come on standard input instead.
        status, out, err = self.run_library("get", "con_3", password=None, stdin="kolibre\n")
        self.assertEqual(status, 0, err)
        book = out.strip()
        self.assertEqual(book, os.path.join(self.library, "con_3"))
        downloaded = sorted(os.listdir(book))
        self.assertEqual(len(downloaded), 20)
        for name in downloaded:
            self.assertTrue(filecmp.cmp(os.path.join(book, name), os.path.join(MOUNTAINS, name), shallow=False), name)
        self.assertEqual([f for f in os.listdir(self.library)], ["con_3"])  # nothing half-written beside it
        # The borrowed book is the reader's alone: its folders 0700, its files 0600.
        for top, folders, files in os.walk(book):
            self.assertEqual(os.stat(top).st_mode & 0o777, 0o700, top)
            for name in files:
                self.assertEqual(os.stat(os.path.join(top, name)).st_mode & 0o777, 0o600, name)

        # quillo-info reads the downloaded copy as the book on the shelf.
        def info(folder):
            done = subprocess.run([QUILLO_INFO, folder], capture_output=True, text=True, timeout=60,
                                  env={k: v for k, v in os.environ.items() if k != "QUILLO_CD_DRIVES"})
            self.assertEqual(done.returncode, 0, done.stderr)
            read = json.loads(done.stdout)
            return read["cdType"], read["title"], [(e["Title"], os.path.basename(e["href"])) for e in read["daisyList"]]
        self.assertEqual(info(book), info(MOUNTAINS))

        # Downloading it again replaces the copy whole.
        self.assertEqual(self.run_library("get", "con_3")[0], 0)
        self.assertEqual(sorted(os.listdir(book)), downloaded)

        status, _, err = self.run_library("lastmark", "con_3", "ncc.html#bagw_0003", "bagw0003.smil#t1",
                                          "00:00:12.500")
        self.assertEqual(status, 0, err)
        status, out, err = self.run_library("lastmark", "con_3")
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(out), {"ncxRef": "ncc.html#bagw_0003", "uri": "bagw0003.smil#t1",
                                           "timeOffset": "00:00:12.500"})
        status, out, err = self.run_library("bookmarks", "con_3")
        self.assertEqual(status, 0, err)
        self.assertEqual(json.loads(out)["bookmarks"], [])
        self.assertEqual(json.loads(out)["lastmark"]["uri"], "bagw0003.smil#t1")

        status, out, err = self.run_library("announcements")
        self.assertEqual(status, 0, err)
        self.assertIn("Welcome", json.loads(out)[0]["text"])

        status, _, err = self.run_library("return", "con_3")
        self.assertEqual(status, 0, err)
        self.assertFalse(os.path.exists(book))
        self.assertNotIn("con_3", self.run_library("list")[1])

    def test_a_book_found_by_the_librarys_questions_and_borrowed(self):
        self.run_library("return", "con_3")  # off the shelf, whichever test ran first
        self.assertNotIn("con_3", self.run_library("list")[1])

        # The library's search: what to search by, then the words.
        status, out, err = self.run_library("questions")
        self.assertEqual(status, 0, err)
        by = json.loads(out)["questions"][0]
        self.assertEqual((by["type"], by["text"]), ("choice", "What do you want to search by?"))
        by_title = next(choice["id"] for choice in by["choices"] if "title" in choice["text"])
        status, out, err = self.run_library("questions", f"{by['id']}={by_title}")
        self.assertEqual(status, 0, err)
        words = json.loads(out)["questions"][0]
        self.assertEqual((words["type"], words["text"], words["numeric"]), ("input", "Title keywords:", False))
        status, out, err = self.run_library("questions", f"{words['id']}=mountain")
        self.assertEqual(status, 0, err)
        found_list = json.loads(out)["list"]
        found = json.loads(self.run_library("list", found_list)[1])
        self.assertEqual([(book["id"], book["title"]) for book in found], [("con_3", "Climbing the Highest Mountain")])

        status, _, err = self.run_library("borrow", "con_3")
        self.assertEqual(status, 0, err)
        self.assertIn("con_3", [book["id"] for book in json.loads(self.run_library("list")[1])])

        # The main menu is asked the same way; what the library does not know is said in words.
        self.assertIn("Search the library.", self.run_library("questions", "default")[1])
        for args, said in [(("questions", "back="), "The library does not know that"),
                           (("borrow", "con_999"), "The library does not know that")]:
            with self.subTest(args=args):
                status, out, err = self.run_library(*args)
                self.assertEqual((status, out), (1, ""))
                self.assertIn(said, err)

    def test_a_full_disc_leaves_nothing_behind(self):
        # A disc without room for the 2 MB book (a 1 MB file system of its own, mounted in a mount
        # namespace of this command alone): refused before the first byte.
        small = os.path.join(self.data, "small")
        os.makedirs(small)
        env = dict(os.environ, XDG_DATA_HOME=self.data, QUILLO_LIBRARY_PASSWORD="kolibre")
        get = [QUILLO_LIBRARY, "--url", self.url, "--user", "kolibre", "--accept-terms", "get", "con_3"]
        if subprocess.run(["unshare", "-rm", "true"], capture_output=True).returncode != 0:
            if os.environ.get("CI"):
                raise AssertionError("unshare cannot make a mount namespace here")
            self.skipTest("unshare cannot make a mount namespace here")
        done = subprocess.run(["unshare", "-rm", "sh", "-c", 'mount -t tmpfs -o size=1m tmpfs "$0" && exec "$@"',
                               small, *get, small], capture_output=True, text=True, env=env, timeout=120)
        self.assertEqual((done.returncode, done.stdout), (1, ""), done.stderr)
        self.assertIn("The disc is too full for this book: it needs 2.0 MB, 1.0 MB are free.", done.stderr)

        # A disc that fills while the book is written (the largest file a process may write, set
        # below the book's largest): refused at the write that fails.
        def filled():
            resource.setrlimit(resource.RLIMIT_FSIZE, (200_000, 200_000))
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        done = subprocess.run(get, capture_output=True, text=True, env=env, timeout=120, preexec_fn=filled)
        self.assertEqual((done.returncode, done.stdout), (1, ""), done.stderr)
        self.assertIn("cannot be written", done.stderr)
        self.assertEqual(self.leftovers(), [])

    def test_books_that_lie_leave_nothing_behind(self):
        cases = [
            ("con_20", "larger than the library said"),
            ("con_21", "smaller than the library said"),
            ("con_22", "outside the book's folder"),
            ("con_23", "outside the book's folder"),
            ("con_24", "do not make a book"),
        ]
        for content, said in cases:
            with self.subTest(content):
                status, out, err = self.run_library("get", content)
                self.assertEqual((status, out), (1, ""))
                self.assertIn(said, err)
                self.assertEqual(self.leftovers(), [])
        self.assertFalse(os.path.exists("/tmp/quillo-absolute.html"))
        self.assertFalse(os.path.exists(os.path.join(self.data, "orvalle-daisy", "escaped.html")))

    def test_faults_are_said_in_words(self):
        cases = [
            (("get", "con_999"), {}, "The library does not know that"),
            (("return", "con_999"), {}, "The library does not know that"),
            (("lastmark", "con_999"), {}, "The library does not know that"),
            (("list",), {"password": "wrong"}, "The library did not accept the name and password."),
        ]
        for args, options, said in cases:
            with self.subTest(args=args, **options):
                status, out, err = self.run_library(*args, **options)
                self.assertEqual((status, out), (1, ""))
                # One line of words, the program's own: no trace, no second message.
                self.assertEqual(err.strip().splitlines(), [err.strip()], err)
                self.assertIn(said, err)
                self.assertTrue(err.startswith("quillo-library: "), err)

    def test_what_is_refused_before_anything_is_sent(self):
        cases = [
            (["--url", "http://192.0.2.1/service.php", "--user", "kolibre", "list"], "plain http"),
            (["--url", "ftp://127.0.0.1/service.php", "--user", "kolibre", "list"], "not an http"),
            (["--url", self.url, "--user", "kolibre", "--password", "kolibre", "list"], "not taken from the command line"),
            (["--url", self.url, "list"], "--user"),
            (["--url", self.url, "--user", "kolibre", "lend", "con_3"], "unknown command"),
            (["--url", self.url, "--user", "kolibre", "questions", "mountain"], "is not QUESTION=ANSWER"),
        ]
        for args, said in cases:
            with self.subTest(args=args):
                done = subprocess.run([QUILLO_LIBRARY, *args], capture_output=True, text=True, timeout=30,
                                      env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="kolibre"))
                self.assertEqual(done.returncode, 2)
                self.assertIn(said, done.stderr)
        # Confirmed, plain http to another machine is tried (this one is never reached).
        done = subprocess.run([QUILLO_LIBRARY, "--url", "http://192.0.2.1/service.php", "--user", "kolibre",
                               "--allow-http", "--timeout", "1", "list"], capture_output=True, text=True,
                              timeout=30, env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="kolibre"))
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertNotIn("plain http", done.stderr)
        self.assertRegex(done.stderr, "cannot be reached|did not answer within 1 seconds")


class BadAnswer(http.server.BaseHTTPRequestHandler):
    """A service that answers, but not as the protocol does: by the path asked."""

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        if self.path in QUESTIONS:
            return self.soap(QUESTIONS[self.path])
        if self.path == "/slow":
            time.sleep(3)
        body = {
            "/html": b"<html><body>Service unavailable</body></html>",
            "/huge": b"<x>" + b"a" * (20 * 1024 * 1024) + b"</x>",
            "/entities": b'<?xml version="1.0"?><!DOCTYPE x [<!ENTITY a "aaaaaaaaaa">]><x>&a;</x>',
            "/slow": b"",
        }.get(self.path, b"not xml")
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def soap(self, questions):
        """Logs anyone on; asks `questions`."""
        operation = self.headers.get("SOAPAction", "").strip('"').rsplit("/", 1)[-1]
        inside = {"logOn": "<logOnResult>true</logOnResult>", "getQuestions": f"<questions>{questions}</questions>"}
        body = (f'<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                f'xmlns="http://www.daisy.org/ns/daisy-online/"><s:Body><{operation}Response>'
                f'{inside.get(operation, "")}</{operation}Response></s:Body></s:Envelope>').encode()
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def label(text):
    return f"<label xml:lang='en'><text>{text}</text></label>"


# Questions a library may ask, by path: a choice with nothing to choose and a question without an
# id cannot be answered, and are left out.
QUESTIONS = {
    "/questions": ("<multipleChoiceQuestion id='empty'>" + label("Pick:") + "<choices/></multipleChoiceQuestion>"
                   "<inputQuestion id='year' defaultValue='2020'><inputTypes><input type='TEXT_NUMERIC'/></inputTypes>"
                   + label("Year &amp; month:") + "</inputQuestion>" + label("Thank you.")),
    "/unanswerable": ("<multipleChoiceQuestion id='empty'>" + label("Pick:") + "<choices/></multipleChoiceQuestion>"
                      "<inputQuestion>" + label("Words:") + "</inputQuestion>"),
}


class BadServices(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), BadAnswer)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}"

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()

    def test_answers_that_are_not_the_protocols(self):
        cases = [
            ("/html", [], "is not a DAISY Online answer"),
            ("/garbage", [], "is not a DAISY Online answer"),
            ("/entities", [], "is not a DAISY Online answer"),
            ("/huge", [], "too large"),
            ("/slow", ["--timeout", "1"], "did not answer within 1 seconds"),
        ]
        for path, options, said in cases:
            with self.subTest(path):
                done = subprocess.run([QUILLO_LIBRARY, "--url", self.base + path, "--user", "u", *options, "list"],
                                      capture_output=True, text=True, timeout=60,
                                      env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="p"))
                self.assertEqual((done.returncode, done.stdout), (1, ""))
                self.assertIn(said, done.stderr)

    def test_questions_that_cannot_be_answered_are_left_out(self):
        def ask(path):
            return subprocess.run([QUILLO_LIBRARY, "--url", self.base + path, "--user", "u", "questions"],
                                  capture_output=True, text=True, timeout=60,
                                  env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="p"))
        done = ask("/questions")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(json.loads(done.stdout), {
            "questions": [{"id": "year", "text": "Year & month:", "type": "input", "numeric": True,
                           "default": "2020"}],
            "text": "Thank you."})
        done = ask("/unanswerable")
        self.assertEqual((done.returncode, done.stdout), (1, ""))
        self.assertIn("asked nothing that can be answered", done.stderr)

    def test_a_library_that_cannot_be_reached(self):
        done = subprocess.run([QUILLO_LIBRARY, "--url", f"http://127.0.0.1:{free_port()}/service.php",
                               "--user", "u", "list"], capture_output=True, text=True, timeout=60,
                              env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="p"))
        self.assertEqual(done.returncode, 1)
        self.assertIn("cannot be reached", done.stderr)


def soap_answer(operation, inside):
    return (f'<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            f'xmlns="http://www.daisy.org/ns/daisy-online/"><s:Body><{operation}Response>{inside}'
            f'</{operation}Response></s:Body></s:Envelope>').encode()


class Elsewhere(http.server.BaseHTTPRequestHandler):
    """Another host's server: it keeps every request it is sent, which must stay none."""
    seen = []

    def do_GET(self):
        Elsewhere.seen.append((self.command, self.path, dict(self.headers), b""))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        Elsewhere.seen.append((self.command, self.path, dict(self.headers), body))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


class Told(Elsewhere):
    """A server behind a certificate no one vouches for: it keeps what it is sent."""
    seen = []

    def do_POST(self):
        Told.seen.append(self.rfile.read(int(self.headers.get("Content-Length", 0))))
        self.send_response(500)
        self.send_header("Content-Length", "0")
        self.end_headers()


class Hostile(http.server.BaseHTTPRequestHandler):
    """A library that attacks its reader, one way a path (/ATTACK/service, /ATTACK/files/...):
    it logs anyone on (with a session cookie) and lends a one-file book."""
    elsewhere = None  # the other server's port
    protocol_version = "HTTP/1.1"

    def attack(self):
        return self.path.split("/")[1]

    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", 0)))
        attack = self.attack()
        operation = self.headers.get("SOAPAction", "").strip('"').rsplit("/", 1)[-1]
        if attack == "redirect-logon":  # the whole logOn, password and all, sent elsewhere
            return self.redirect(307, f"http://127.0.0.1:{Hostile.elsewhere}/service")
        if attack == "redirect-http" and operation == "logOn":
            return self.redirect(308, f"http://127.0.0.2:{Hostile.elsewhere}/service")
        if attack == "endless-answer":  # no length said, never ending
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Connection", "close")
            self.end_headers()
            return self.endless(b"<x>" + b"a" * 65536 + b"</x>")
        if attack == "chunked-answer":  # in chunks, never ending
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            return self.endless(self.chunk(b"<x>" + b"a" * 65536 + b"</x>"))
        if attack in ("unauthorized-answer", "proxy-answer"):  # a log-on asked for, never ending
            self.send_response(401 if attack == "unauthorized-answer" else 407)
            self.send_header("WWW-Authenticate" if attack == "unauthorized-answer" else "Proxy-Authenticate",
                             'Basic realm="x"')
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            return self.endless(self.chunk(b"<p>who are you</p>" * 4096))
        if attack == "error-answer":  # not an answer, and never ending
            self.send_response(503)
            self.send_header("Content-Type", "text/html")
            self.send_header("Connection", "close")
            self.end_headers()
            return self.endless(b"<p>busy</p>" * 4096)
        if attack == "drip-answer" and operation != "logOn":  # a byte now and then, for ever
            return self.drip()
        if operation == "logOn":
            body = soap_answer("logOn", "<logOnResult>true</logOnResult>")
            return self.answer(body, {"Set-Cookie": "session=secret-session; Path=/"})
        if attack == "many-elements":
            inside = b'<x a="1"/>' * ((2 * 1024 * 1024 - 400) // 10)
            return self.answer(soap_answer("getContentList", "").replace(b"</getContentListResponse>",
                                                                        inside + b"</getContentListResponse>"))
        if operation == "getContentResources":
            uri = f"/{attack}/files/ncc.html"
            return self.answer(soap_answer("getContentResources",
                                           f'<resources lastModifiedDate="2024-01-01T00:00:00">'
                                           f'<resource uri="{uri}" mimeType="text/html" size="{len(NCC)}" '
                                           f'localURI="ncc.html" lastModifiedDate="2024-01-01T00:00:00"/>'
                                           f'</resources>'))
        return self.answer(soap_answer(operation, ""))

    def do_GET(self):
        attack = self.attack()
        if attack == "error-endless":  # an error page that never ends
            self.send_response(404)
            self.send_header("Content-Type", "text/html")
            self.end_headers()
            return self.endless(b"<p>not here</p>" * 4096)
        if attack == "error-chunked":  # an error page in chunks that never end
            self.send_response(500)
            self.send_header("Content-Type", "text/html")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            return self.endless(self.chunk(b"<p>broken</p>" * 4096))
        if attack == "drip-file":
            return self.drip()
        if attack == "redirect-file":  # the file, with the session's cookie, sent elsewhere
            return self.redirect(302, f"http://127.0.0.1:{Hostile.elsewhere}/files/ncc.html")
        self.answer(NCC)

    def answer(self, body, headers=None):
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(body)))
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(body)

    def redirect(self, status, to):
        self.send_response(status)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def drip(self):
        """Says a long answer is coming, then sends it a byte at a time, slowly, for 30 s at most."""
        self.send_response(200)
        self.send_header("Content-Type", "text/xml")
        self.send_header("Content-Length", str(len(NCC)))
        self.end_headers()
        end = time.monotonic() + 30
        try:
            for byte in NCC:
                if time.monotonic() > end:
                    break
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(0.2)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    @staticmethod
    def chunk(data):
        return b"%x\r\n" % len(data) + data + b"\r\n"

    def endless(self, piece):
        """Sends `piece` again and again, for 30 s at most, until the reader goes."""
        end = time.monotonic() + 30
        try:
            while time.monotonic() < end:
                self.wfile.write(piece)
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

    def log_message(self, *args):
        pass


class HostileLibrary(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.other = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Elsewhere)
        threading.Thread(target=cls.other.serve_forever, daemon=True).start()
        Hostile.elsewhere = cls.other.server_address[1]
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Hostile)
        threading.Thread(target=cls.server.serve_forever, daemon=True).start()
        cls.base = f"http://127.0.0.1:{cls.server.server_address[1]}"
        cls.work = tempfile.mkdtemp(prefix="hostile-library-")

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.other.shutdown()
        shutil.rmtree(cls.work, ignore_errors=True)

    def run_library(self, attack, *command, timeout=20):
        """quillo-library against one attack: its exit status, what it printed and said, seconds."""
        started = time.monotonic()
        child = subprocess.Popen([QUILLO_LIBRARY, "--url", f"{self.base}/{attack}/service", "--user", "u",
                                  "--timeout", str(timeout), *command], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                 text=True, env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="the-password"))
        out, err = child.communicate(timeout=60)
        return child.returncode, out, err, time.monotonic() - started

    def peak_kb(self, attack, *command, timeout=20):
        """The peak memory of a quillo-library run, in KB (waited for on its own)."""
        # Under AddressSanitizer what is freed is held back (256 MB by default) to catch its use:
        # the churn of reading any long answer then stays resident, and the peak would measure
        # the sanitizer. Held back to 8 MB here, for the attack and the baseline alike.
        sanitizer = os.environ.get("ASAN_OPTIONS", "")
        env = dict(os.environ, QUILLO_LIBRARY_PASSWORD="p",
                   ASAN_OPTIONS=(sanitizer + ":" if sanitizer else "") + "quarantine_size_mb=8")
        child = subprocess.Popen([QUILLO_LIBRARY, "--url", f"{self.base}/{attack}/service", "--user", "u",
                                  "--timeout", str(timeout), *command], stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, env=env)
        _, _, usage = os.wait4(child.pid, 0)
        return usage.ru_maxrss

    def test_a_library_whose_certificate_is_not_trusted_is_not_sent_anything(self):
        key, certificate = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                        "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out",
                        certificate], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        os.remove(key)
        os.remove(certificate)
        Told.seen = []
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Told)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            done = subprocess.run([QUILLO_LIBRARY, "--url", f"https://127.0.0.1:{server.server_address[1]}/service",
                                   "--user", "u", "list"], capture_output=True, text=True, timeout=60,
                                  env=dict(os.environ, QUILLO_LIBRARY_PASSWORD="the-password"))
        finally:
            server.shutdown()
        self.assertEqual((done.returncode, done.stdout), (1, ""), done.stderr)
        self.assertIn("cannot be reached", done.stderr)
        self.assertIn("certificate", done.stderr)
        self.assertEqual(Told.seen, [], "a certificate no one vouches for is told nothing")

    def test_each_attack_ends_within_seconds_in_words_and_touches_nothing_else(self):
        folder = lambda name: os.path.join(self.work, name)
        cases = [
            ("error-endless", ["get", "con_1", folder("a")], "answered 404"),
            ("error-chunked", ["get", "con_1", folder("d")], "answered 500"),
            ("endless-answer", ["list"], "too large"),
            ("chunked-answer", ["list"], "too large"),
            ("unauthorized-answer", ["list"], "answered 401"),
            ("proxy-answer", ["list"], "answered 407"),
            ("error-answer", ["list"], "answered 503 Service Unavailable"),
            ("many-elements", ["list"], "holds too much"),
            ("redirect-logon", ["list"], "sent its answer elsewhere"),
            ("redirect-http", ["list"], "sent its answer elsewhere"),
            ("redirect-file", ["get", "con_1", folder("b")], "elsewhere"),
            # A server that keeps a transfer open with a byte now and then is not waited for past
            # the time a transfer is given, however long what it says it sends.
            ("drip-answer", ["list"], "did not answer within 2 seconds"),
            ("drip-file", ["get", "con_1", folder("c")], "stopped sending"),
        ]
        # What an ordinary answer costs this build, as the measure of what an attack may add.
        baseline = self.peak_kb("plain", "list")
        for attack, command, said in cases:
            with self.subTest(attack):
                timeout = 2 if attack.startswith("drip") else 20
                code, out, err, seconds = self.run_library(attack, *command, timeout=timeout)
                self.assertEqual((code, out), (1, ""), err)
                self.assertIn(said, err)
                self.assertLess(seconds, timeout + 8 if attack.startswith("drip") else 20, "ended within seconds")
                # Under 100 MB; a sanitizer's own shadow memory is no attack's, so there the
                # measure is what an attack adds to an ordinary answer.
                limit = baseline + 64 * 1024 if os.environ.get("ASAN_OPTIONS") else 100 * 1024
                self.assertLess(self.peak_kb(attack, *command, timeout=timeout), limit, "peak memory")
        # A download folder that is a link is not written through.
        os.makedirs(folder("real"))
        os.symlink(folder("real"), folder("link"))
        code, out, err, _ = self.run_library("plain", "get", "con_1", folder("link"))
        self.assertEqual((code, out), (1, ""), err)
        self.assertIn("is a link or someone else's", err)
        self.assertEqual(os.listdir(folder("real")), [])
        os.remove(folder("link"))
        os.rmdir(folder("real"))
        # The other host was never sent anything: no password, no cookie, no request at all.
        self.assertEqual(Elsewhere.seen, [])
        # The folders named for the books are there, and empty: nothing kept of a refused book.
        self.assertEqual([(os.path.relpath(top, self.work), names) for top, _, names in os.walk(self.work) if names],
                         [], "nothing kept of a refused book")
        for name in os.listdir(self.work):
            self.assertEqual(os.listdir(os.path.join(self.work, name)), [], name)


if __name__ == "__main__":
    suite.main()
