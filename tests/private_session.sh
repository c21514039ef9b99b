#!/bin/sh
# Installs the build into a prefix of its own and runs a Python suite there, in a private session
# (its own home, runtime folder and D-Bus) under a virtual display, as the screen-reader and the
# speech suites need: they start speech-dispatcher, and Orca, for themselves.
#   private_session.sh NAME BUILD_DIR SUITE.py [ARGUMENT...]
# The suite finds ORVALLE_PREFIX (the installed build) and ORVALLE_ARTIFACTS (BUILD_DIR/NAME-artifacts).
set -eu
name=$1
build=$2
suite=$3
shift 3
prefix="$build/$name-prefix"
rm -rf "$prefix"
session=$(mktemp -d "/tmp/orvalle-$name.XXXXXX")
trap 'rm -rf "$session"' EXIT
mkdir -p "$session/home"
export HOME="$session/home" XDG_RUNTIME_DIR="$session" XDG_CONFIG_HOME="$session/home/.config" \
       XDG_DATA_HOME="$session/home/.local/share" XDG_CACHE_HOME="$session/home/.cache"
# Installing registers the library in XDG_DATA_HOME, as it would for a user.
cmake --install "$build" --prefix "$prefix" >/dev/null
export ORVALLE_PREFIX="$prefix" ORVALLE_ARTIFACTS="$build/$name-artifacts"
rm -rf "$ORVALLE_ARTIFACTS"
mkdir -p "$ORVALLE_ARTIFACTS"
export PYTHONPATH="$(cd "$(dirname "$0")" && pwd)"
xvfb-run -a -s '-screen 0 1024x768x24 -noreset' dbus-run-session -- /usr/bin/python3 "$suite" "$@"
