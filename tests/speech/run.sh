#!/bin/sh
# Installs the build into a prefix of its own and runs the speech suite there: the player reading
# books without recordings through a speech-dispatcher of its own (private home, runtime folder
# and D-Bus) whose only output module writes what it is given to a file, under a virtual display.
#   run.sh BUILD_DIR BOOKS_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix="$build/speech-prefix"
rm -rf "$prefix"
session=$(mktemp -d /tmp/orvalle-speech.XXXXXX)
trap 'rm -rf "$session"' EXIT
mkdir -p "$session/home"
export HOME="$session/home" XDG_RUNTIME_DIR="$session" XDG_CONFIG_HOME="$session/home/.config" \
       XDG_DATA_HOME="$session/home/.local/share" XDG_CACHE_HOME="$session/home/.cache"
cmake --install "$build" --prefix "$prefix" >/dev/null
export ORVALLE_PREFIX="$prefix" ORVALLE_BOOKS="$2" ORVALLE_ARTIFACTS="$build/speech-artifacts"
rm -rf "$ORVALLE_ARTIFACTS"
mkdir -p "$ORVALLE_ARTIFACTS"
xvfb-run -a -s '-screen 0 1024x768x24' dbus-run-session -- /usr/bin/python3 "$here/speech_test.py"
