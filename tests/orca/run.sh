#!/bin/sh
# Installs the build into a prefix of its own and runs the screen-reader suite there: Orca and
# speech-dispatcher in a private session (its own home, runtime folder and D-Bus) under a
# virtual display. Only one Orca can run for a user at a time, so the suite runs alone.
#   run.sh BUILD_DIR DISC_CHANGE_WINDOW [TEST...]
set -eu
build=$1
window=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
prefix="$build/orca-prefix"
rm -rf "$prefix"
session=$(mktemp -d /tmp/orvalle-orca.XXXXXX)
trap 'rm -rf "$session"' EXIT
mkdir -p "$session/home"
export HOME="$session/home" XDG_RUNTIME_DIR="$session" XDG_CONFIG_HOME="$session/home/.config" \
       XDG_DATA_HOME="$session/home/.local/share" XDG_CACHE_HOME="$session/home/.cache"
# Installing registers the library in XDG_DATA_HOME, as it would for a user.
cmake --install "$build" --prefix "$prefix" >/dev/null
export ORVALLE_PREFIX="$prefix" ORVALLE_DISC_CHANGE_WINDOW="$window" ORVALLE_ARTIFACTS="$build/orca-artifacts"
rm -rf "$ORVALLE_ARTIFACTS"
mkdir -p "$ORVALLE_ARTIFACTS"
xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- /usr/bin/python3 "$here/orca_test.py" "$@"
