#!/usr/bin/env bash
# Takes the screenshots in docs/: the player reading the sample book at 100% and at 200% scale,
# and with the desktop's high-contrast setting on. Needs a build: scripts/screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/run}
player="$build/bin/OrvalleDaisy"
book="$build/share/orvalle-daisy/sample-book"
[ -x "$player" ] || { echo "no player at $player: build first (scripts/run.sh builds build/run)" >&2; exit 1; }

if [ -z "${ORVALLE_SCREENSHOTS_INNER:-}" ]; then
  export ORVALLE_SCREENSHOTS_INNER=1
  exec xvfb-run -a -s '-screen 0 2560x1600x24' dbus-run-session -- "$0" "$@"
fi

shoot() {  # shoot FILE [VARIABLE=VALUE...]: the window, a few seconds into the first section
  local target=$1
  shift
  env "$@" QUILLO_AUDIO_SINK="fakesink sync=true" QUILLO_CD_DRIVES= "$player" --play "$book" >/dev/null 2>&1 &
  local pid=$!
  local window
  window=$(timeout 30 xdotool search --sync --onlyvisible --pid "$pid" --name . | head -1)
  sleep 4
  eval "$(xdotool getwindowgeometry --shell "$window")"
  import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$target"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  echo "$target: ${WIDTH}x${HEIGHT}"
}

shoot docs/orvalle-daisy-100.png
shoot docs/orvalle-daisy-200.png QT_SCALE_FACTOR=2
# The desktop's high-contrast setting turned on, in settings of this run's own.
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$settings" gsettings set org.gnome.desktop.a11y.interface high-contrast true
shoot docs/orvalle-daisy-high-contrast.png GSETTINGS_BACKEND=keyfile XDG_CONFIG_HOME="$settings"
