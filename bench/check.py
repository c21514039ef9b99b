#!/usr/bin/env python3
"""The quick benchmark check: the instructions that opening, the timeline, Find and an EPUB's
opening execute beside the bare libxml2 parse of the same files (callgrind, one iteration: the
same on a busy machine as on an idle one), and the player's peak memory at its start and at its
first sound, each against its target. No time is judged.

    bench/check.py BUILD_DIR [--plant opening|plugin]

BUILD_DIR is a build configured with -DQUILLO_BENCH=ON. The books are small ones made for the
check (the full table is bench/run.sh's). --plant puts in a regression the check must find: an
extra pass over the sections at opening, or FFmpeg loaded for an MP3 book (only the rows it
would move are measured then). Exit status 0 when every row is within its target, 1 when one is
past it, 2 when something could not be measured.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import callgrind

HERE = os.path.dirname(os.path.abspath(__file__))
BUILD = os.path.abspath(sys.argv[1])
PLANT = sys.argv[sys.argv.index("--plant") + 1] if "--plant" in sys.argv else None
# The books' folder has a name of one length wherever the build is: the library's share of the
# work grows with its paths, the bare parse's does not.
BOOKS = None
SAMPLE_AUDIO = os.path.join(BUILD, "share", "orvalle-daisy", "sample-book", "s01.mp3")
TIMELINE_SECTIONS = "100"  # of the 1,000 x 200 book: its first 100 SMIL files

# (what, ours, the bare parse it is measured against, target)
RATIOS = [
    # Tighter than the full table's 1.3x: the opening measures 1.13x here, and the planted extra
    # pass (about 0.16x more) must be found past its target.
    ("Open a book of 1,000 sections (to GotCD)", "BM_OpenBook/1000", "BM_BareHtmlParse/1000", 1.2),
    ("Whole timeline of 100 sections x 200 phrases", "BM_WholeTimeline", "BM_BareSmilParses", 1.2),
    ("Find in Book over a 5 MB text", "BM_FindInA5MBText", "BM_BareContentParse", 1.5),
    ("EPUB 3 of 1,000 x 200 with overlays: opening to the first phrase", "BM_EpubFirstPhrase",
     "BM_EpubBareParses", 1.5),
]
# (what, player_start's arguments, target in MB), on the 1,000 x 200 book
MEMORY = [
    ("Player start, list filled: peak memory", [], 48.0),
    ("First section sounding: peak memory", ["--until-sound"], 53.0),
]


def make_books():
    daisy = [("open-1000", "--sections", "1000"),
             ("peer-1000x200", "--sections", "1000", "--phrases", "200"),
             ("content-5mb", "--sections", "2000", "--content-mb", "5")]
    for name, *args in daisy:
        folder = os.path.join(BOOKS, name)
        if not os.path.exists(os.path.join(folder, "ncc.html")):
            subprocess.run([sys.executable, os.path.join(HERE, "make_daisy_book.py"), folder, *args,
                            "--audio", SAMPLE_AUDIO], check=True, stdout=subprocess.DEVNULL)
    folder = os.path.join(BOOKS, "epub-1000x200")
    if not os.path.exists(os.path.join(folder, "mimetype")):
        subprocess.run([sys.executable, os.path.join(HERE, "make_epub_book.py"), folder, "--chapters", "1000",
                        "--phrases", "200"], check=True, stdout=subprocess.DEVNULL)


def instructions(benchmark):
    env = dict(os.environ, QUILLO_BENCH_BOOKS=BOOKS, QUILLO_AUDIO_SINK="fakesink sync=true",
               QUILLO_BENCH_TIMELINE_SECTIONS=TIMELINE_SECTIONS)
    return callgrind.instructions(BUILD, benchmark, env, os.path.join(BOOKS, "callgrind.out"))


def peak_memory(arguments):
    """The median of three runs' peak memory, in MB, that player_start reports."""
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", QUILLO_CD_DRIVES=os.path.join(BOOKS, "peer-1000x200"),
               QUILLO_AUDIO_SINK="fakesink sync=true", XDG_DATA_HOME=os.path.join(BOOKS, "data"),
               XDG_CONFIG_HOME=os.path.join(BOOKS, "config"))
    if PLANT == "plugin":
        env["GST_PLUGIN_FEATURE_RANK"] = "avdec_mp3:MAX"  # FFmpeg's decoder for an MP3 book
    peaks = []
    for _ in range(3):
        out = subprocess.run([os.path.join(BUILD, "bin", "player_start"), *arguments], capture_output=True,
                             text=True, env=env, check=True, timeout=60).stdout.split()
        peaks.append(float(out[out.index("memory") + 1]))
    return statistics.median(peaks)


def main():
    global BOOKS
    BOOKS = tempfile.mkdtemp(prefix="qb-", dir="/tmp")
    try:
        make_books()
        rows = []
        for what, ours, bare, target in RATIOS:
            if PLANT == "plugin":
                continue  # what it plants shows in the memory rows alone
            if PLANT == "opening":
                if ours != "BM_OpenBook/1000":
                    continue
                ours = "BM_OpenBookWithAnExtraPass/1000"
            ratio = instructions(ours) / instructions(bare)
            rows.append((what, "%.3fx" % ratio, ratio <= target, "<= %.1fx" % target))
        for what, arguments, target in MEMORY:
            if PLANT == "opening":
                continue
            peak = peak_memory(arguments)
            rows.append((what, "%.1f MB" % peak, peak <= target, "<= %.0f MB" % target))
    except (OSError, subprocess.SubprocessError, RuntimeError, ValueError) as error:
        print("the benchmark check could not measure: %s" % error)
        return 2
    finally:
        shutil.rmtree(BOOKS, ignore_errors=True)
    width = max(len(what) for what, _, _, _ in rows)
    for what, figure, within, target in rows:
        print("%-*s  %9s  %-9s  %s" % (width, what, figure, target, "within" if within else "PAST ITS TARGET"))
    return 0 if all(within for _, _, within, _ in rows) else 1


if __name__ == "__main__":
    sys.exit(main())
