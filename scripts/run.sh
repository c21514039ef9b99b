#!/usr/bin/env bash
# Installs what is needed, builds, and shows what the disc manager finds in CD drive 0
# (or in the DISC arguments: book folders, ncc.html files, .cue/.bin images).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_BUILD_TESTS=OFF >/dev/null
cmake --build build/run -j2
exec build/run/bin/quillo-info "$@"
