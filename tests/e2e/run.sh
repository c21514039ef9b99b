#!/bin/sh
# Installs the build into a prefix of its own and runs the end-to-end suite there, under a
# virtual display with a session D-Bus (the accessibility bus starts on demand).
#   run.sh BUILD_DIR BOOKS_DIR CD_IMAGE
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
prefix="$build/e2e-prefix"
export XDG_DATA_HOME="$build/e2e-data" XDG_CACHE_HOME="$build/e2e-cache" XDG_CONFIG_HOME="$build/e2e-config"
rm -rf "$prefix" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME"
# Installing registers the library in XDG_DATA_HOME, as it would for a user.
cmake --install "$build" --prefix "$prefix" >/dev/null
export ORVALLE_PREFIX="$prefix" ORVALLE_BOOKS="$2" ORVALLE_CD_IMAGE="$3" ORVALLE_ARTIFACTS="$build/e2e-artifacts"
mkdir -p "$ORVALLE_ARTIFACTS"
export PYTHONPATH="$here/.."
exec xvfb-run -a -s '-screen 0 1024x768x24 -noreset' dbus-run-session -- /usr/bin/python3 "$here/e2e_test.py"
