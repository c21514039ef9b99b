#!/bin/sh
# Builds the Debian packages from a clean copy of the sources, checks them with lintian and
# dpkg-deb, unpacks the runtime packages into a scratch root, and starts the program there from
# its desktop entry's command line.
#   run.sh SOURCE_DIR WORK_DIR
set -eu
source_dir=$1
work=$2
rm -rf "$work"
mkdir -p "$work/src" "$work/root"
# The sources as they are in the working tree, without build trees.
(cd "$source_dir" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/src")
cd "$work/src"
if ! dpkg-buildpackage -b -us -uc -j2 > "$work/build.log" 2>&1; then
  tail -n 60 "$work/build.log"
  echo "dpkg-buildpackage failed"
  exit 1
fi
cd "$work"
version=$(dpkg-parsechangelog -l src/debian/changelog -S Version)
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
for package in orvalle-daisy libquillocdmanager1 libquillocdmanager-dev; do
  [ -f "${package}_${version}_${arch}.deb" ] || { echo "missing: ${package}_${version}_${arch}.deb"; exit 1; }
done

echo "== lintian"
lintian --fail-on error --tag-display-limit 0 ./*.changes

echo "== contents"
contains() {  # contains PACKAGE PATH
  dpkg-deb -c "${1}_${version}_${arch}.deb" | sed -E 's/^([^ ]+ +){5}//; s/ -> .*//' | grep -qxF "./$2" ||
    { echo "$1 lacks $2"; exit 1; }
}
contains orvalle-daisy usr/bin/OrvalleDaisy
contains orvalle-daisy "usr/share/orvalle-daisy/manuals/Orvalle Daisy and CD Player.txt"
contains orvalle-daisy usr/share/orvalle-daisy/sample-book/ncc.html
contains orvalle-daisy usr/share/orvalle-daisy/translations/orvalle-daisy_en.qm
contains orvalle-daisy usr/share/orvalle-daisy/math-speech.js
contains orvalle-daisy usr/share/applications/orvalle-daisy.desktop
contains orvalle-daisy usr/share/metainfo/org.orvalle.orvalle_daisy.metainfo.xml
contains orvalle-daisy usr/share/icons/hicolor/scalable/apps/orvalle-daisy.svg
contains orvalle-daisy usr/share/man/man1/OrvalleDaisy.1.gz
contains orvalle-daisy usr/bin/quillo-library
contains orvalle-daisy usr/share/man/man1/quillo-library.1.gz
contains libquillocdmanager1 "usr/lib/$multiarch/libQuilloCDManager.so.1"
contains libquillocdmanager-dev "usr/lib/$multiarch/libQuilloCDManager.so"
contains libquillocdmanager-dev "usr/lib/$multiarch/pkgconfig/QuilloCDManager.pc"
contains libquillocdmanager-dev usr/include/quillo/quillo_cd_manager.h
# The dependencies that shlibs and the control file give: the library, GStreamer's plug-ins,
# libcurl (loaded when a library is first used, so named by the control file).
depends=$(dpkg-deb -f "orvalle-daisy_${version}_${arch}.deb" Depends)
for needed in "libquillocdmanager1 (= $version)" gstreamer1.0-plugins-base gstreamer1.0-plugins-good libqt6widgets6 libcurl4 libsecret-1-0; do
  case "$depends" in *"$needed"*) ;; *) echo "orvalle-daisy does not depend on $needed: $depends"; exit 1 ;; esac
done
case "$(dpkg-deb -f "orvalle-daisy_${version}_${arch}.deb" Recommends)" in
  *nodejs*) ;; *) echo "orvalle-daisy does not recommend nodejs, which speaks math"; exit 1 ;;
esac
if dpkg-deb -c "libquillocdmanager1_${version}_${arch}.deb" | grep -q "\./home\|\./root"; then
  echo "a package writes into a home folder"; exit 1
fi

echo "== installed in a scratch root"
for deb in ./*.deb; do dpkg-deb -x "$deb" root; done
appstreamcli validate --no-net --pedantic root/usr/share/metainfo/org.orvalle.orvalle_daisy.metainfo.xml
root/usr/bin/OrvalleDaisy --version
# The desktop entry's command line, with the sample book for %F: it plays it to the end.
exec_line=$(sed -n 's/^Exec=//p' root/usr/share/applications/orvalle-daisy.desktop)
program=${exec_line%% *}
arguments=$(printf '%s' "${exec_line#"$program"}" | sed "s|%F|$work/root/usr/share/orvalle-daisy/sample-book|")
env QT_QPA_PLATFORM=offscreen QUILLO_AUDIO_SINK=fakesink QUILLO_CD_DRIVES= XDG_DATA_HOME="$work/data" \
  XDG_CACHE_HOME="$work/cache" timeout 120 "root/usr/bin/$program" --play --quit-at-end --print-status $arguments \
  > "$work/status.txt" 2>&1 || { cat "$work/status.txt"; echo "the installed player failed"; exit 1; }
grep -q "^Finished - " "$work/status.txt" || { cat "$work/status.txt"; echo "the sample book was not read to its end"; exit 1; }
# The book opened goes in Recent Books (kept by default, as the reader's place is); read to its
# end, no place is kept in it, and nothing else is stored.
stored=$(cd "$work/data" 2>/dev/null && find . -type f | sort | tr '\n' ' ')
[ "$stored" = "./orvalle-daisy/bookmarks.json " ] || { echo "the player stored something unasked: $stored"; exit 1; }
python3 - "$work/data/orvalle-daisy/bookmarks.json" "$work/root/usr/share/orvalle-daisy/sample-book" <<'PY' || exit 1
import json, sys
kept = json.load(open(sys.argv[1]))
if kept.get("books") or kept.get("recent") != [sys.argv[2]]:
    sys.exit("the player stored something unasked: %s" % kept)
PY
echo "packages: built, lintian clean, installed player read the sample book"
