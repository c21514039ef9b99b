#!/bin/sh
# Speaks the sample book's sections with espeak-ng into MP3 files (22.05 kHz mono, as DAISY
# books are) in folder $1. The words are the content file's, with markup removed.
set -eu
out=$1
content=$2
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for i in 1 2 3; do
  text=$(sed -n "s/.*id=\"t$i\">\(.*\)<\/h1>.*/\1/p" "$content" | sed 's/&nbsp;/ /g')
  espeak-ng -v en -s 165 -w "$tmp/s0$i.wav" "$text"
  lame --quiet -m m --resample 22.05 -b 32 "$tmp/s0$i.wav" "$out/s0$i.mp3"
done
