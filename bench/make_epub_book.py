#!/usr/bin/env python3
"""Writes an EPUB 3 book with media overlays, unpacked, for benchmarks.

    make_epub_book.py OUT --chapters N [--phrases P]

N chapters, each a content document of P paragraphs with its media overlay of P `par`
elements (text and audio clip); a navigation document listing every chapter; every clip plays
the same audio file (an empty stand-in).
"""
import argparse
import os


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out")
    parser.add_argument("--chapters", type=int, required=True)
    parser.add_argument("--phrases", type=int, default=1)
    args = parser.parse_args()
    out = args.out
    for folder in ("META-INF", "OPS/mo", "OPS/audio"):
        os.makedirs(os.path.join(out, folder), exist_ok=True)
    with open(os.path.join(out, "mimetype"), "w") as f:
        f.write("application/epub+zip")
    with open(os.path.join(out, "META-INF", "container.xml"), "w") as f:
        f.write('<?xml version="1.0"?><container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">'
                '<rootfiles><rootfile full-path="OPS/book.opf" media-type="application/oebps-package+xml"/>'
                '</rootfiles></container>\n')
    open(os.path.join(out, "OPS", "audio", "audio.mp3"), "wb").close()
    chapters = range(args.chapters)
    with open(os.path.join(out, "OPS", "book.opf"), "w") as f:
        f.write('<?xml version="1.0"?>\n<package xmlns="http://www.idpf.org/2007/opf" version="3.0" '
                'unique-identifier="uid"><metadata xmlns:dc="http://purl.org/dc/elements/1.1/">'
                '<dc:identifier id="uid">benchmark-epub-%d</dc:identifier><dc:title>Benchmark EPUB</dc:title>'
                '<dc:language>en</dc:language></metadata><manifest>\n'
                '<item id="nav" href="nav.xhtml" media-type="application/xhtml+xml" properties="nav"/>\n'
                '<item id="audio" href="audio/audio.mp3" media-type="audio/mpeg"/>\n' % args.chapters)
        for c in chapters:
            f.write('<item id="c%d" href="c%06d.xhtml" media-type="application/xhtml+xml" media-overlay="m%d"/>\n'
                    '<item id="m%d" href="mo/c%06d.smil" media-type="application/smil+xml"/>\n' % (c, c, c, c, c))
        f.write('</manifest><spine>\n')
        for c in chapters:
            f.write('<itemref idref="c%d"/>\n' % c)
        f.write('</spine></package>\n')
    with open(os.path.join(out, "OPS", "nav.xhtml"), "w") as f:
        f.write('<?xml version="1.0"?>\n<html xmlns="http://www.w3.org/1999/xhtml" '
                'xmlns:epub="http://www.idpf.org/2007/ops"><body><nav epub:type="toc"><ol>\n')
        for c in chapters:
            f.write('<li><a href="c%06d.xhtml">Chapter %d</a></li>\n' % (c, c + 1))
        f.write('</ol></nav></body></html>\n')
    for c in chapters:
        with open(os.path.join(out, "OPS", "c%06d.xhtml" % c), "w") as f:
            f.write('<?xml version="1.0"?>\n<html xmlns="http://www.w3.org/1999/xhtml"><body>\n')
            for p in range(args.phrases):
                f.write('<p id="p%d">Phrase %d of chapter %d, with some words to read aloud.</p>\n' % (p, p, c))
            f.write('</body></html>\n')
        with open(os.path.join(out, "OPS", "mo", "c%06d.smil" % c), "w") as f:
            f.write('<?xml version="1.0"?>\n<smil xmlns="http://www.w3.org/ns/SMIL" '
                    'xmlns:epub="http://www.idpf.org/2007/ops" version="3.0"><body>\n'
                    '<seq epub:textref="../c%06d.xhtml" epub:type="chapter">\n' % c)
            for p in range(args.phrases):
                f.write('<par id="s%d"><text src="../c%06d.xhtml#p%d"/><audio src="../audio/audio.mp3" '
                        'clipBegin="%.3fs" clipEnd="%.3fs"/></par>\n' % (p, c, p, p * 1.5, p * 1.5 + 1.5))
            f.write('</seq></body></smil>\n')


if __name__ == "__main__":
    main()
