#!/bin/sh
# The speech suite: the player reading books without recordings through a speech-dispatcher of
# its own, in a private session.
#   run.sh BUILD_DIR BOOKS_DIR [TEST...]
set -eu
build=$1
export ORVALLE_BOOKS="$2"
shift 2
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../private_session.sh" speech "$build" "$here/speech_test.py" "$@"
