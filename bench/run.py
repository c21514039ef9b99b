#!/usr/bin/env python3
"""Builds the benchmarks' books, runs every benchmark and writes a table of figures beside their
limits.    bench/run.py BUILD_DIR [OUT.md]

BUILD_DIR is a build configured with -DQUILLO_BENCH=ON (Release). The peer player, Debian's
daisy-player, is timed on the same books when it is installed.
"""
import json
import os
import pty
import resource
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

import callgrind

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1])
OUT = sys.argv[2] if len(sys.argv) > 2 else os.path.join(BUILD, "bench", "results.md")
BOOKS = os.path.join(BUILD, "bench", "books")
SAMPLE_AUDIO = os.path.join(BUILD, "share", "orvalle-daisy", "sample-book", "s01.mp3")


def instructions(benchmark, env):
    return callgrind.instructions(BUILD, benchmark, env, os.path.join(BUILD, "bench", "callgrind.out"))


def make_book(name, *args):
    folder = os.path.join(BOOKS, name)
    if not os.path.exists(os.path.join(folder, "ncc.html")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_daisy_book.py"), folder, *args,
                        "--audio", SAMPLE_AUDIO], check=True)
    return folder


def make_epub(name, *args):
    folder = os.path.join(BOOKS, name)
    if not os.path.exists(os.path.join(folder, "mimetype")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_epub_book.py"), folder, *args], check=True)
    return folder


def timed_runs(command, runs=5, env=None):
    """Median wall time of `command` and the largest peak memory (MB) of its runs."""
    times, peaks, outputs = [], [], []
    for _ in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
        start = time.perf_counter()
        done = subprocess.run(command, capture_output=True, text=True, env=env)
        times.append(time.perf_counter() - start)
        outputs.append(done.stdout)
        peaks.append(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024.0)
        if done.returncode != 0:
            raise RuntimeError("%s failed: %s" % (command, done.stderr[-500:]))
        del before
    return statistics.median(times), max(peaks), outputs


def peer_load(folder, marker):
    """daisy-player on a terminal: seconds until it shows the book (its title on the screen), and
    its peak memory. It is only run, as any user would run it. On a machine without a sound card
    it leaves right after showing the book; elsewhere it is stopped once the book shows."""
    home = tempfile.mkdtemp()
    program = shutil.which("daisy-player", path=os.environ.get("PATH", "") + ":/usr/games")
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update(HOME=home, TERM="xterm", LINES="50", COLUMNS="132")
        os.execv(program, ["daisy-player", "-i", "-n", folder])
    seen, elapsed, peak = b"", None, None
    while time.perf_counter() - start < 120:
        ready, _, _ = select.select([fd], [], [], 0.02)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        seen += chunk
        if marker.encode() in seen[-len(chunk) - len(marker):]:
            elapsed = time.perf_counter() - start
            try:
                with open("/proc/%d/status" % pid) as status:
                    peak = max(int(l.split()[1]) / 1024.0 for l in status if l.startswith("VmHWM:"))
            except (OSError, ValueError):
                pass
            break
    try:
        os.kill(pid, 9)
    except ProcessLookupError:
        pass
    _, _, usage = os.wait4(pid, 0)
    if peak is None and elapsed is not None:
        peak = usage.ru_maxrss / 1024.0
    shutil.rmtree(home, ignore_errors=True)
    return elapsed, peak


def make_tone_files():
    """Books of tones in MP3 (lame), for what the sink and the sound server receive:
    file-a-section/, ten one-second sections each in a file of its own; one-file/, twenty
    sections of twenty seconds 30 s apart in a ten-minute file (returned too);
    spoken-between/, five of those one-second files, each after a phrase without a recording."""
    folder = os.path.join(BOOKS, "tones")
    book = os.path.join(folder, "file-a-section")
    long_mp3 = os.path.join(folder, "one-file", "long.mp3")
    if os.path.exists(os.path.join(folder, "spoken-between", "ncc.html")) and os.path.exists(long_mp3):
        return long_mp3, book

    def mp3(path, seconds, frequency):
        wav = path[:-4] + ".wav"
        subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", "-b", "16", wav, "synth", str(seconds), "sine",
                        str(frequency), "vol", "0.3"], check=True)
        subprocess.run(["lame", "--quiet", "-b", "48", wav, path], check=True)
        os.remove(wav)

    def write(name, pars):
        """A DAISY 2.02 book of a section for each (audio file or None, begin, end)."""
        out_folder = os.path.join(folder, name)
        os.makedirs(out_folder, exist_ok=True)
        ncc, smil = [], []
        for n, (audio, begin, end) in enumerate(pars, 1):
            ncc.append("<h1><a href='s.smil#p%d'>Section %d</a></h1>" % (n, n))
            clip = ("<audio src='%s' clip-begin='npt=%gs' clip-end='npt=%gs'/>" % (audio, begin, end)) if audio else ""
            smil.append("<par id='p%d'><text src='t.html#t%d'/>%s</par>" % (n, n, clip))
        with open(os.path.join(out_folder, "ncc.html"), "w") as out:
            out.write("<html><head><title>%s</title></head><body>%s</body></html>\n" % (name, "".join(ncc)))
        with open(os.path.join(out_folder, "s.smil"), "w") as out:
            out.write("<smil><body><seq>%s</seq></body></smil>\n" % "".join(smil))
        with open(os.path.join(out_folder, "t.html"), "w") as out:
            out.write("<html><body>%s</body></html>\n" % "".join("<p id='t%d'>%d</p>" % (n, n)
                                                                 for n in range(1, len(pars) + 1)))
        return out_folder

    os.makedirs(folder, exist_ok=True)
    write("file-a-section", [("t%d.mp3" % n, 0, 1) for n in range(1, 11)])
    for n in range(1, 11):
        mp3(os.path.join(book, "t%d.mp3" % n), 1, 200 + 50 * n)
    spoken = write("spoken-between", [p for n in range(1, 6) for p in ((None, 0, 0), ("t%d.mp3" % n, 0, 1))])
    for n in range(1, 6):
        shutil.copy(os.path.join(book, "t%d.mp3" % n), spoken)
    write("one-file", [("long.mp3", 30 * n, 30 * n + 20) for n in range(20)])
    mp3(long_mp3, 600, 440)
    return long_mp3, book


def heard_at_the_server(server):
    """bench/reading_heard.py's figures for `server`, in a private session of its own."""
    session = tempfile.mkdtemp(prefix="heard-")
    home = os.path.join(session, "home")
    os.makedirs(home)
    env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=session, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               PYTHONPATH=os.path.join(HERE, "..", "tests") + ":" + os.path.join(HERE, "..", "tests", "sound"))
    try:
        out = subprocess.run(["dbus-run-session", "--", sys.executable, os.path.join(HERE, "reading_heard.py"), server, BUILD,
                              os.path.join(BOOKS, "tones"), os.path.join(BUILD, "bench", "heard-" + server)],
                             capture_output=True, text=True, env=env, check=True).stdout
    finally:
        shutil.rmtree(session, ignore_errors=True)
    return json.loads(out.strip().splitlines()[-1])


def figure(line, after):
    """The number that follows `after` in `line`."""
    words = line.replace(",", " ").split()
    return float(words[words.index(after) + 1])


def main():
    os.makedirs(BOOKS, exist_ok=True)
    for n in (1000, 10000, 20000):
        make_book("open-%d" % n, "--sections", str(n))
    make_book("smil-5000", "--sections", "5000", "--smil-files", "1")
    make_book("content-5mb", "--sections", "2000", "--content-mb", "5")
    book4000 = make_book("book-4000", "--sections", "4000", "--smil-files", "400", "--phrases", "10")
    make_epub("epub-1000x200", "--chapters", "1000", "--phrases", "200")
    peers = {"1000 x 200": make_book("peer-1000x200", "--sections", "1000", "--phrases", "200"),
             "2000 x 20": make_book("peer-2000x20", "--sections", "2000", "--phrases", "20")}

    env = dict(os.environ, QUILLO_BENCH_BOOKS=BOOKS, QUILLO_AUDIO_SINK="fakesink sync=true")
    raw = subprocess.run([os.path.join(BUILD, "bin", "quillo_bench"), "--benchmark_format=json",
                          "--benchmark_min_time=0.3", "--benchmark_repetitions=7",
                          "--benchmark_enable_random_interleaving=true",
                          "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, env=env, check=True)
    # Medians of seven repetitions, interleaved: one slow spell on a busy machine moves neither
    # a figure nor its limit alone.
    results = {b["run_name"].split("/iterations")[0]: b for b in json.loads(raw.stdout)["benchmarks"]
               if b.get("aggregate_name") == "median"}

    def ms(name):
        b = results[name]
        factor = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        return b["real_time"] * factor

    def counted(ours, limit):
        return instructions(ours, env) / instructions(limit, env)

    rows = []
    for n in (1000, 10000, 20000):
        ours, limit = ms("BM_OpenBook/%d" % n), ms("BM_BareHtmlParse/%d" % n)
        rows.append(("Open a book of %d sections (to GotCD)" % n, ours, limit, ours / limit,
                     counted("BM_OpenBook/%d" % n, "BM_BareHtmlParse/%d" % n), "<= 1.5x"))
    growth = ms("BM_OpenBook/20000") / ms("BM_OpenBook/10000")
    ours, limit = ms("BM_ResolveSection"), ms("BM_BareXmlParse")
    rows.append(("Resolve the last of 5,000 pars", ours, limit, ours / limit,
                 counted("BM_ResolveSection", "BM_BareXmlParse"), "<= 1.5x"))
    ours, limit = ms("BM_TextLookup"), ms("BM_BareContentParse")
    rows.append(("Text lookup in a 5 MB content file", ours, limit, ours / limit,
                 counted("BM_TextLookup", "BM_BareContentParse"), "<= 1.3x"))

    ours, limit = ms("BM_FindInA5MBText"), ms("BM_BareContentParse")
    rows.append(("Find in Book over the same 5 MB text (2,000 phrases, the words in the last)", ours, limit,
                 ours / limit, counted("BM_FindInA5MBText", "BM_BareContentParse"), "<= 2x"))
    find_step = results["BM_FindInA5MBText"]["longest_step_ms"]

    play_ms = ms("BM_PlayToPlaying")
    ours, limit = ms("BM_WholeTimeline"), ms("BM_BareSmilParses")
    rows.append(("Whole timeline of a 1,000 x 200 book (every section's clips)", ours, limit, ours / limit,
                 counted("BM_WholeTimeline", "BM_BareSmilParses"), "<= 1.5x"))

    ours, limit = ms("BM_EpubFirstPhrase"), ms("BM_EpubBareParses")
    rows.append(("EPUB 3 of 1,000 x 200 with overlays: opening to the first phrase", ours, limit, ours / limit,
                 counted("BM_EpubFirstPhrase", "BM_EpubBareParses"), "<= 1.5x"))
    every = ms("BM_EpubEveryOverlayParsed")
    rows.append(("The same against parsing every overlay at opening (bare)", ours, every, ours / every,
                 counted("BM_EpubFirstPhrase", "BM_EpubEveryOverlayParsed"), "< 1x"))

    long_mp3, file_book = make_tone_files()
    sound = subprocess.run([os.path.join(BUILD, "bin", "reading_sound"), long_mp3, file_book], capture_output=True,
                           text=True, env=dict(os.environ, QUILLO_CD_DRIVES=""), check=True).stdout.splitlines()
    open_line = next(l for l in sound if "file open" in l)
    closed_line = next(l for l in sound if "file not open" in l)
    change_line = next(l for l in sound if l.startswith("change of file"))

    info_time, info_peak, _ = timed_runs([os.path.join(BUILD, "bin", "quillo-info"), book4000],
                                         env=dict(os.environ, QUILLO_CD_DRIVES=""))
    start_env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILLO_CD_DRIVES=book4000,
                     QUILLO_AUDIO_SINK="fakesink sync=true")
    starts = []
    for _ in range(5):
        out = subprocess.run([os.path.join(BUILD, "bin", "player_start")], capture_output=True, text=True,
                             env=start_env, check=True).stdout
        words = out.split()
        starts.append((float(words[words.index("after") + 1]), float(words[words.index("memory") + 1])))

    lines = ["| measure | ours (median) | limit (median) | time ratio | instruction ratio | target |",
             "|---|---|---|---|---|---|"]
    for name, value, limit, ratio, counted_ratio, target in rows:
        lines.append("| %s | %.2f ms | %.2f ms | %.2fx | %.2fx | %s |" % (name, value, limit, ratio, counted_ratio, target))
    lines.append("| Opening, 20,000 sections beside 10,000 | %.2fx | | | | <= 2.2x |" % growth)
    lines.append("| Find in Book: the longest the window waits between its events while searching | %.1f ms | | | | "
                 "<= 50 ms |" % find_step)
    lines.append("| Play: command to playing | %.2f ms | | | | <= 30 ms |" % play_ms)
    lines.append("| Math: the first expression of a book spoken (the helper started, one expression) | %.1f ms | | | | "
                 "<= 300 ms |" % ms("BM_MathFirstExpression"))
    lines.append("| Math: each expression after it | %.2f ms | | | | <= 30 ms |" % ms("BM_MathEachExpression"))
    lines.append("| Play mid-file (file open): command to sound at the sink, median of 15 | %.1f ms | | | | <= 30 ms |"
                 % figure(open_line, "median"))
    lines.append("| Play mid-file (file not open): command to sound at the sink, median of 15 | %.1f ms | | | | |"
                 % figure(closed_line, "median"))
    lines.append("| Change of file between sections: silence added at the sink, median (worst) of 9 | "
                 "%.1f ms (%.1f ms) | | | | <= 20 ms |" % (figure(change_line, "median"), figure(change_line, "worst")))
    for server, name in (("pulseaudio", "PulseAudio"), ("pipewire", "PipeWire")):
        heard = heard_at_the_server(server)

        def cell(figures):
            if not figures["count"]:
                return "not heard"
            return "%.0f ms (%.0f ms)" % (figures["median"], figures["worst"])
        lines.append("| Change of file between sections, heard at %s's sink: silence added, median (worst) of %d | "
                     "%s | | | | <= 20 ms |" % (name, heard["change of file"]["count"], cell(heard["change of file"])))
        lines.append("| Change of file in the narrated sample book, heard at %s's sink: silence added, median (worst) of %d | "
                     "%s | | | | <= 20 ms |" % (name, heard["change of file, narrated"]["count"],
                                                cell(heard["change of file, narrated"])))
        lines.append("| Far jump inside a file, heard at %s's sink: silence, median (worst) of %d | %s | | | | <= 20 ms |"
                     % (name, heard["far jump in a file"]["count"], cell(heard["far jump in a file"])))
        lines.append("| Next phrase, heard at %s's sink: silence, median (worst) of %d | %s | | | | <= 20 ms |"
                     % (name, heard["next phrase in a file"]["count"], cell(heard["next phrase in a file"])))
        speech = heard["speech"]
        lines.append("| Recorded phrase to a spoken one, heard at %s's sink: silence, median (worst) of %d | %s | | | | |"
                     % (name, speech["to speech"]["count"], cell(speech["to speech"])))
        lines.append("| Spoken phrase to a recorded one, heard at %s's sink: silence (the file's own lead-in %d ms), "
                     "median (worst) of %d | %s | | | | |" % (name, speech["files' own lead-in"],
                                                             speech["back to the recording"]["count"],
                                                             cell(speech["back to the recording"])))
    lines.append("| quillo-info, every section of a 4,000-section book resolved | %.0f ms | | | | |" % (info_time * 1000))
    lines.append("| Player start: list filled, 4,000 sections | %.0f ms | | | | <= 300 ms |"
                 % (statistics.median(s[0] for s in starts) * 1000))
    lines.append("| Player start: peak memory | %.1f MB | | | | < 80 MB |" % max(s[1] for s in starts))

    peer_lines = ["| book (sections x phrases) | OrvalleDaisy: list filled | OrvalleDaisy: peak memory | "
                  "OrvalleDaisy: first section sounding | its peak memory | "
                  "daisy-player: entries shown | daisy-player: peak memory |", "|---|---|---|---|---|---|---|"]
    have_peer = shutil.which("daisy-player", path=os.environ.get("PATH", "") + ":/usr/games") is not None
    for label, folder in peers.items():
        ours = []
        for _ in range(3):
            out = subprocess.run([os.path.join(BUILD, "bin", "player_start")], capture_output=True, text=True,
                                 env=dict(start_env, QUILLO_CD_DRIVES=folder), check=True).stdout
            words = out.split()
            ours.append((float(words[words.index("after") + 1]), float(words[words.index("memory") + 1])))
        sounding = []
        for _ in range(3):
            out = subprocess.run([os.path.join(BUILD, "bin", "player_start"), "--until-sound"], capture_output=True,
                                 text=True, env=dict(start_env, QUILLO_CD_DRIVES=folder), check=True).stdout
            words = out.split()
            sounding.append((float(words[words.index("after") + 1]), float(words[words.index("memory") + 1])))
        sections = label.split(" x ")[0]
        peer = peer_load(folder, "Benchmark book of %s sections" % sections) if have_peer else (None, None)
        peer_lines.append("| %s | %.0f ms | %.1f MB | %.0f ms | %.1f MB | %s | %s |" % (
            label, statistics.median(o[0] for o in ours) * 1000, max(o[1] for o in ours),
            statistics.median(o[0] for o in sounding) * 1000, max(o[1] for o in sounding),
            "%.0f ms" % (peer[0] * 1000) if peer[0] is not None else "not measured",
            "%.1f MB" % peer[1] if peer[1] is not None else "not measured"))

    text = "\n".join(lines) + "\n\n" + "\n".join(peer_lines) + "\n"
    with open(OUT, "w") as out:
        out.write(text)
    print(text)


if __name__ == "__main__":
    main()
