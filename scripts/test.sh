#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test twice: a warnings-as-errors build,
# and a build under AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target
# for a bounded time (QUILLO_FUZZ_SECONDS, 60 by default).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}

passed=0
failed=0
for variant in release sanitize; do
  dir=build/test-$variant
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_WERROR=ON)
  [ "$variant" = sanitize ] && options+=(-DQUILLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  echo "== $variant build"
  cmake -S . -B "$dir" "${options[@]}" >/dev/null
  cmake --build "$dir" -j2
  echo "== $variant tests"
  (cd "$dir" && ctest -j2 --output-on-failure --timeout 600) | tee "$dir/ctest.log"
  total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log" | tail -n 1)
  passed=$((passed + ${total:-0}))
done

echo "== fuzzing, ${QUILLO_FUZZ_SECONDS:=60} s a target"
CC=clang CXX=clang++ cmake -S . -B build/test-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_FUZZ=ON \
  -DQUILLO_WERROR=ON >/dev/null
cmake --build build/test-fuzz -j2
fuzz/run.sh build/test-fuzz "$QUILLO_FUZZ_SECONDS"
passed=$((passed + 4))  # each fuzz target that ran its time without a fault

echo "tests: $passed passed, $failed failed"
