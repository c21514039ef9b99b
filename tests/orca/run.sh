#!/bin/sh
# The screen-reader suite: Orca and speech-dispatcher in a private session. Only one Orca can run
# for a user at a time (it is the only suite that starts one).
#   run.sh BUILD_DIR DISC_CHANGE_WINDOW [TEST...]
set -eu
build=$1
export ORVALLE_DISC_CHANGE_WINDOW="$2"
shift 2
here=$(cd "$(dirname "$0")" && pwd)
exec sh "$here/../private_session.sh" orca "$build" "$here/orca_test.py" "$@"
