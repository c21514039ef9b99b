#!/bin/sh
# Runs every fuzz target for SECONDS on a corpus seeded from the shared books and the project's
# own files, two at a time, and prints each target's closing figures after "fuzz_TARGET: passed"
# or "fuzz_TARGET: failed".
#   run.sh FUZZ_BUILD_DIR SECONDS [BOOKS_DIR]
set -eu
build=$1
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
books=${3:-$here/../../shared/books}
work="$build/fuzz-work"
mkdir -p "$work/artifacts"

seed() {  # seed TARGET FILE [ID]
  dir="$work/corpus/$1"
  mkdir -p "$dir"
  name=$(printf '%s' "$2" | md5sum | cut -c1-16)
  if [ $# -ge 3 ]; then
    { printf '%s\n' "$3"; cat "$2"; } > "$dir/$name"
  else
    cp "$2" "$dir/$name"
  fi
}
first_id() { grep -o 'id="[^"]*"' "$1" | head -n 1 | sed 's/id="\(.*\)"/\1/'; }

for ncc in "$books"/daisy202/*/ncc.html "$here/../sample/book/ncc.html"; do
  [ -f "$ncc" ] && seed navigation "$ncc"
done
for smil in "$books"/daisy202/*/*.smil "$here"/../sample/book/*.smil; do
  [ -f "$smil" ] && seed smil "$smil" "$(first_id "$smil")"
done
for content in "$books"/daisy202/*/*.html "$here/../sample/book/content.html"; do
  [ -f "$content" ] && case "$content" in *ncc.html) ;; *) seed text "$content" "$(first_id "$content")" ;; esac
done
for smil in "$books"/daisy202/*/*.smil "$here"/../sample/book/*.smil; do
  [ -f "$smil" ] || continue
  ids=$(grep -o '<par[^>]* id="[^"]*"' "$smil" | sed 's/.* id="\(.*\)"/\1/' | head -n 4 | tr '\n' ' ')
  seed timeline "$smil" "npt=1:02:03.5
$ids"
done
# DAISY 3 books: the package naming book.ncx and s.smil, the NCX, and the SMIL file its first
# point names.
for opf in "$books"/daisy3/*/*.opf; do
  [ -f "$opf" ] || continue
  folder=$(dirname "$opf")
  ncx=$(ls "$folder"/*.ncx | head -n 1)
  smil=$folder/$(grep -o 'src="[^"#]*\.smil' "$ncx" | head -n 1 | cut -d'"' -f2)
  dir="$work/corpus/package"
  mkdir -p "$dir"
  { sed -e "s|href=\"[^\"]*\.ncx\"|href=\"book.ncx\"|" -e "s|href=\"[^\"]*\.smil\"|href=\"s.smil\"|" "$opf"
    printf '\n%%%%\n'
    sed "s|src=\"[^\"#]*\.smil#|src=\"s.smil#|" "$ncx"
    printf '\n%%%%\n'
    cat "$smil"; } > "$dir/$(basename "$folder")"
done
# EPUBs: the shared books' container, package, navigation document, first overlay and first
# content document, their names made the target's; and one small book of each kind.
mkdir -p "$work/corpus/epub"
for container in "$books"/epub3/*/META-INF/container.xml; do
  [ -f "$container" ] || continue
  folder=$(dirname "$(dirname "$container")")
  opf=$(ls "$folder"/*/*.opf 2>/dev/null | head -n 1)
  [ -n "$opf" ] || continue
  ops=$(dirname "$opf")
  nav=$(grep -o 'href="[^"]*"[^>]*properties="nav"' "$opf" | head -n 1 | cut -d'"' -f2)
  smil=$(ls "$ops"/*.smil "$ops"/*/*.smil 2>/dev/null | head -n 1)
  content=$(ls "$ops"/*.xhtml | head -n 1)
  { sed 's|full-path="[^"]*"|full-path="OPS/book.opf"|' "$container"
    printf '\n%%%%\n'
    sed -e 's|href="[^"]*\.smil"|href="s.smil"|' -e "s|href=\"$nav\"|href=\"nav.xhtml\"|" "$opf"
    printf '\n%%%%\n'
    [ -n "$nav" ] && [ -f "$ops/$nav" ] && cat "$ops/$nav"
    printf '\n%%%%\n'
    [ -n "$smil" ] && sed 's|src="[^"#]*\.xhtml#|src="c.xhtml#|' "$smil"
    printf '\n%%%%\n'
    cat "$content"; } > "$work/corpus/epub/$(basename "$folder")"
done
printf '%s\n%%%%\n%s\n%%%%\n%s\n%%%%\n%s\n%%%%\n%s' \
  "<container><rootfiles><rootfile full-path='OPS/book.opf'/></rootfiles></container>" \
  "<package version='3.0' unique-identifier='u'><metadata><dc:identifier id='u'>x</dc:identifier></metadata><manifest><item id='n' href='nav.xhtml' properties='nav'/><item id='c' href='c.xhtml' media-overlay='s'/><item id='s' href='s.smil'/></manifest><spine><itemref idref='c'/></spine></package>" \
  "<html><body><nav epub:type='toc'><ol><li><a href='c.xhtml#a'>A</a><ol><li><a href='c.xhtml'>B</a></li></ol></li></ol></nav><nav epub:type='page-list'><ol><li><a href='c.xhtml#p'>1</a></li></ol></nav></body></html>" \
  "<smil><body><seq epub:textref='c.xhtml'><par><text src='c.xhtml#a'/><audio src='a.mp3' clipBegin='0:00:01.5' clipEnd='2.5s'/></par><par><text src='c.xhtml#b'/></par></seq></body></smil>" \
  "<html><body><h1 id='a'>A</h1><span id='p'/><section id='s'><p id='b'>B. C.</p><p>D</p></section></body></html>" \
  > "$work/corpus/epub/small"
# Zip archives: the shared DAISY 3 book zipped, and small hostile ones.
mkdir -p "$work/corpus/archive"
python3 - "$books" "$work/corpus/archive" <<'PY'
import os, sys, zipfile
books, out = sys.argv[1:3]
def write(name, entries, method=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(os.path.join(out, name), "w", method) as z:
        for entry, data in entries:
            z.writestr(entry, data)
write("book", [("b/ncc.html", "<html><title>t</title></html>"), ("b/s.smil", "<smil/>"), ("b/", "")])
write("climbing", [("../x", "x"), ("/abs", "y"), ("a\\..\\..\\z", "z")], zipfile.ZIP_STORED)
write("zeros", [("ncc.html", "\0" * 100000)])
folder = os.path.join(books, "daisy3", "dontworrybehappy")
if os.path.isdir(folder):
    write("daisy3", [(n, open(os.path.join(folder, n), "rb").read()[:4096]) for n in sorted(os.listdir(folder))[:6]])
PY
mkdir -p "$work/corpus/paths"
printf 'a.smil#p1\nbook_0001.mp3' > "$work/corpus/paths/plain"
printf '../x.smil#p\n%%2e%%2e/y.mp3' > "$work/corpus/paths/climbing"
printf 'My Book.smil\nfile:///etc/passwd' > "$work/corpus/paths/absolute"
printf '\303\251t\303\251.smil\nsub/../a%%20b.mp3#t' > "$work/corpus/paths/escapes"
mkdir -p "$work/corpus/speech"
printf 'en-US\nOne sentence. Another one! A third?' > "$work/corpus/speech/plain"
printf 'en\r\nSET all RATE -90\nline\r\n.\r\nSET self VOLUME -100' > "$work/corpus/speech/commands"
printf 'fr_CA\n\303\251t\303\251 \342\200\224 \360\237\223\226\302\205\377\300\257' > "$work/corpus/speech/utf8"

# Inputs that once found a fault stay in the corpus.
for regression in "$here"/regressions/*; do
  [ -f "$regression" ] || continue
  target=$(basename "$regression" | cut -d- -f1)
  mkdir -p "$work/corpus/$target"
  cp "$regression" "$work/corpus/$target/"
done

status=0
run() {
  target=$1
  log="$work/$target.log"
  # A target that does not stop by itself is ended well after its time.
  timeout --kill-after=30 $((seconds + 120)) "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -dict="$here/$target.dict" -artifact_prefix="$work/artifacts/$target-" -print_final_stats=1 \
    "$work/corpus/$target" > "$log" 2>&1
}
summary() {  # summary TARGET RESULT
  target=$1
  runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$' || true)
  cov=$(grep -o 'cov: [0-9]*' "$work/$target.log" | tail -n 1 || true)
  echo "fuzz_$target: $2, ${runs:-?} executions, ${cov:-cov: ?} edges, corpus $(ls "$work/corpus/$target" | wc -l) inputs"
}
pairs="navigation:smil text:paths timeline:package archive:speech epub:epub"
for pair in $pairs; do
  a=${pair%%:*}; b=${pair##*:}
  [ "$a" = "$b" ] && b=""
  run "$a" & pa=$!
  ra=passed; rb=passed
  if [ -n "$b" ]; then run "$b" & pb=$!; fi
  wait $pa || { status=1; ra=failed; echo "fuzz_$a found a fault:"; tail -n 40 "$work/$a.log"; }
  if [ -n "$b" ]; then
    wait $pb || { status=1; rb=failed; echo "fuzz_$b found a fault:"; tail -n 40 "$work/$b.log"; }
  fi
  summary "$a" $ra
  [ -n "$b" ] && summary "$b" $rb
done
exit $status
