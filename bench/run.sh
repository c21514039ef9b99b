#!/usr/bin/env bash
# Installs what the benchmarks need (and Debian's daisy-player, the peer they are set beside),
# builds them optimised, runs them and writes the table to build/bench/results.md.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
missing=()
for p in daisy-player valgrind; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
  $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
cmake -S . -B build/bench -DCMAKE_BUILD_TYPE=Release -DQUILLO_BENCH=ON -DQUILLO_BUILD_TESTS=OFF >/dev/null
cmake --build build/bench -j2
python3 bench/run.py build/bench build/bench/results.md
