#!/bin/sh
# The README's command that runs the player (scripts/run.sh), as a reader without a display or a
# disc in a drive runs it, on this build: it reads the sample book through to its end, printing
# the status bar, and ends with 0. The reader's folders are the test's own.
#   run_command_test.sh SOURCE_DIR BUILD_DIR
set -eu
source_dir=$1
build=$2
home=$(mktemp -d "/tmp/orvalle-run.XXXXXX")
trap 'rm -rf "$home"' EXIT
status=0
printed=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM QUILLO_RUN_BUILD="$build" QUILLO_CD_DRIVES= \
  XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  bash "$source_dir/scripts/run.sh") || status=$?
printf '%s\n' "$printed"
[ "$status" -eq 0 ] || { echo "scripts/run.sh ended with $status"; exit 1; }
printf '%s\n' "$printed" | grep -qx "Playing - Welcome" || { echo "the sample book's first section was not played"; exit 1; }
[ "$(printf '%s\n' "$printed" | tail -n 1)" = "Finished - The end" ] || { echo "the sample book was not read to its end"; exit 1; }
