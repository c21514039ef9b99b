#!/usr/bin/env python3
"""Writes a DAISY 2.02 book of any size, for benchmarks and stress tests.

    make_daisy_book.py OUT --sections N [--phrases P] [--smil-files F] [--content-mb M] [--audio MP3]

N sections (navigation anchors), spread over F SMIL files (one per section by default) of P
phrases each (`par` elements with a text and an audio clip); one content file padded to about M
megabytes; every clip plays the same audio file (copied from --audio, or an empty stand-in).
"""
import argparse
import os
import shutil

NCC_HEAD = """<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head>
<meta http-equiv="Content-Type" content="text/html; charset=utf-8" />
<title>{title}</title>
<meta name="dc:title" content="{title}" />
<meta name="dc:identifier" content="benchmark-{sections}" />
<meta name="dc:format" content="Daisy 2.02" />
<meta name="ncc:charset" content="utf-8" />
<meta name="ncc:tocItems" content="{sections}" />
</head>
<body>
"""

SMIL_HEAD = """<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE smil PUBLIC "-//W3C//DTD SMIL 1.0//EN" "http://www.w3.org/TR/REC-smil/SMIL10.dtd">
<smil>
<head><meta name="dc:format" content="Daisy 2.02" /><layout><region id="txtView" /></layout></head>
<body>
<seq dur="{duration:.3f}s">
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--sections", type=int, required=True)
    parser.add_argument("--phrases", type=int, default=1, help="par elements in each SMIL file")
    parser.add_argument("--smil-files", type=int, default=0, help="SMIL files (default: one a section)")
    parser.add_argument("--content-mb", type=float, default=0.0, help="pad the content file to this size")
    parser.add_argument("--audio", help="an MP3 file that every clip plays")
    args = parser.parse_args()

    sections = args.sections
    smil_files = args.smil_files or sections
    phrases = max(args.phrases, -(-sections // smil_files))  # every section needs a par of its own
    os.makedirs(args.out, exist_ok=True)
    if args.audio:
        shutil.copyfile(args.audio, os.path.join(args.out, "audio.mp3"))
    else:
        open(os.path.join(args.out, "audio.mp3"), "wb").close()

    # Section s lives in SMIL file s % smil_files, at phrase s // smil_files: the last section
    # is the last par of its file.
    with open(os.path.join(args.out, "ncc.html"), "w", encoding="utf-8") as ncc:
        ncc.write(NCC_HEAD.format(title="Benchmark book of %d sections" % sections, sections=sections))
        for s in range(sections):
            smil, phrase = s % smil_files, s // smil_files
            tag = "h1" if s % 10 == 0 else "h2"
            ncc.write('<%s id="n%d"><a href="s%06d.smil#p%d">Section %d of the book</a></%s>\n'
                      % (tag, s, smil, phrase, s + 1, tag))
            if s % 7 == 3:
                ncc.write('<span class="page-normal" id="pg%d"><a href="s%06d.smil#p%d">%d</a></span>\n'
                          % (s, smil, phrase, s // 7 + 1))
        ncc.write("</body>\n</html>\n")

    for f in range(smil_files):
        with open(os.path.join(args.out, "s%06d.smil" % f), "w", encoding="utf-8") as smil:
            smil.write(SMIL_HEAD.format(duration=phrases * 1.5))
            for p in range(phrases):
                smil.write('<par endsync="last" id="p%d"><text src="content.html#t%d_%d" id="x%d" />'
                           '<audio src="audio.mp3" clip-begin="npt=%.3fs" clip-end="npt=%.3fs" id="a%d" /></par>\n'
                           % (p, f, p, p, p * 1.5, p * 1.5 + 1.5, p))
            smil.write("</seq>\n</body>\n</smil>\n")

    target = int(args.content_mb * 1024 * 1024)
    with open(os.path.join(args.out, "content.html"), "w", encoding="utf-8") as content:
        content.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 '
                      'Transitional//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd">\n'
                      '<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Content</title></head><body>\n')
        # The filler comes first, so that the phrases the sections name sit at the file's end.
        phrase_bytes = smil_files * phrases * 80
        filler = "<p>" + "Filler text that no section names, to give the content file its size. " * 8 + "</p>\n"
        written = 0
        while written + phrase_bytes < target:
            content.write(filler)
            written += len(filler)
        for f in range(smil_files):
            for p in range(phrases):
                content.write('<p id="t%d_%d">Phrase %d of file %d, with&nbsp;some words to read aloud.</p>\n'
                              % (f, p, p, f))
        content.write("</body></html>\n")


if __name__ == "__main__":
    main()
