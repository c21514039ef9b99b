#!/usr/bin/env bash
# Installs what is needed, builds, and runs the player on the disc in the first CD drive, or on
# the DISC arguments (book folders, ncc.html files, .cue/.bin images). With no disc anywhere it
# reads the sample book. Without a display it plays under a virtual display through to the end
# and prints on the terminal what the status bar shows.
# QUILLO_RUN_BUILD names a build made already (the tests run this script on theirs): it is run
# as it stands.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${QUILLO_RUN_BUILD:-build/run}
if [ -z "${QUILLO_RUN_BUILD:-}" ]; then
  cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_BUILD_TESTS=OFF >/dev/null
  cmake --build build/run -j2
fi

disc_in_a_drive() {
  command -v udevadm >/dev/null || return 1
  for drive in /dev/sr*; do
    [ -e "$drive" ] && udevadm info --query=property --name="$drive" 2>/dev/null | grep -q '^ID_CDROM_MEDIA=1' && return 0
  done
  return 1
}

args=("$@")
if [ ${#args[@]} -eq 0 ] && [ -z "${QUILLO_CD_DRIVES:-}" ] && ! disc_in_a_drive; then
  args=("$build/share/orvalle-daisy/sample-book")
fi

if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: playing under a virtual display; the status bar follows."
  exec xvfb-run -a -s '-screen 0 1024x768x24' "$build/bin/OrvalleDaisy" --play --print-status --quit-at-end "${args[@]}"
fi
exec "$build/bin/OrvalleDaisy" "${args[@]}"
