#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test twice: a warnings-as-errors build,
# and a build under AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target
# for a bounded time (QUILLO_FUZZ_SECONDS, 60 by default). Ends with the time each step took,
# the ten slowest tests, and one line that counts what passed, failed and skipped, also when
# something failed; exits non-zero when anything did.
set -uo pipefail
cd "$(dirname "$0")/.."

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp:print_suppressions=0}

passed=0
failed=0
skipped=0
timings=()  # "SECONDS WHAT", one for each step
# The time each step took and the ten slowest tests of every run, then the counts: also when
# something failed.
report() {
  echo "== timing"
  [ ${#timings[@]} -gt 0 ] &&
    printf '%s\n' "${timings[@]}" | awk '{ printf "%6d s  %s\n", $1, substr($0, index($0, " ") + 1) }'
  echo "== the ten slowest tests"
  python3 - build/test-*/ctest-*.xml <<'PY'
import sys
import xml.etree.ElementTree as ET
times = []
for report in sys.argv[1:]:
    build = report.split("/")[-2]
    try:
        for case in ET.parse(report).getroot().iter("testcase"):
            times.append((float(case.get("time", 0)), "%s %s" % (build, case.get("name"))))
    except (OSError, ET.ParseError):
        pass
for seconds, name in sorted(times, reverse=True)[:10]:
    print("%6d s  %s" % (seconds, name))
PY
  echo "tests: $passed passed, $failed failed, $skipped skipped"
}
trap report EXIT
# timed WHAT COMMAND...: runs the command and notes how long it took.
timed() {
  local what=$1 start=$SECONDS status
  shift
  "$@"
  status=$?
  timings+=("$((SECONDS - start)) $what")
  return $status
}

timed "installing what is needed" scripts/install-deps.sh || exit 1

# Adds what ctest's JUnit report counts: each test that ran and passed, failed (a timeout
# too), or did not run (skipped, or not run at all).
count_junit() {
  local counts
  counts=$(python3 - "$1" <<'PY'
import sys
import xml.etree.ElementTree as ET
counts = {"run": 0, "fail": 0, "notrun": 0}
try:
    for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
        status = case.get("status", "fail")
        counts[status if status in counts else "fail"] += 1
except (OSError, ET.ParseError):
    counts["fail"] += 1  # no report: ctest itself failed
print(counts["run"], counts["fail"], counts["notrun"])
PY
)
  read -r p f s <<<"$counts"
  passed=$((passed + p)); failed=$((failed + f)); skipped=$((skipped + s))
}

# The sanitizer build's GStreamer sees every system plugin but gstreamer1.0-libav's. Once a
# process has listed libav's hundreds of decoders it knows more than 2,048 GLib quarks, and GLib
# then lets go of its first quark table, made in its constructor, by design (lookups stay
# lock-free); LeakSanitizer reports that block, and its stack (through libraries without frame
# pointers) names nothing that a suppression could judge it by. The release build plays with
# libav (AAC in MP4); the sanitizer build's books of tones carry MP3 alone.
without_libav() {  # without_libav DIR: a plugin folder of links, and a registry of its own
  local system
  system=$(pkg-config --variable=pluginsdir gstreamer-1.0)
  mkdir -p "$1/gst-plugins"
  for plugin in "$system"/*.so; do
    [ "$(basename "$plugin")" = libgstlibav.so ] || ln -sf "$plugin" "$1/gst-plugins/"
  done
  export GST_PLUGIN_SYSTEM_PATH_1_0="$PWD/$1/gst-plugins"
  export GST_REGISTRY_1_0="$PWD/$1/gst-registry.bin"
}

for variant in release sanitize; do
  dir=build/test-$variant
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLO_WERROR=ON)
  # The release build has the benchmarks too, for the quick benchmark check.
  [ "$variant" = release ] && options+=(-DQUILLO_BENCH=ON)
  [ "$variant" = sanitize ] && options+=(-DQUILLO_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug -DQUILLO_BENCH=OFF)
  [ "$variant" = sanitize ] && without_libav "$dir"
  echo "== $variant build"
  if ! timed "$variant build" eval 'cmake -S . -B "$dir" "${options[@]}" >/dev/null && cmake --build "$dir" -j2'; then
    echo "== the $variant build failed"
    failed=$((failed + 1))
    continue
  fi
  echo "== $variant tests"
  rm -f "$dir"/ctest-*.xml
  # What computes first, two at a time; then the suites that wait in real time for what is
  # heard, said or shown, three at a time: each has its own display, session and servers, and
  # spends its time waiting (the release build's sound suite keeps under a tenth of a core busy).
  timed "$variant tests" sh -c "cd '$dir' && ctest -j2 -LE realtime --output-on-failure --timeout 600 --output-junit ctest-computed.xml"
  count_junit "$dir/ctest-computed.xml"
  timed "$variant suites heard, said and shown" sh -c "cd '$dir' && ctest -j3 -L realtime --output-on-failure --output-junit ctest-realtime.xml"
  count_junit "$dir/ctest-realtime.xml"
done

echo "== fuzzing, ${QUILLO_FUZZ_SECONDS:=60} s a target"
if timed "fuzz build" eval 'CC=clang CXX=clang++ cmake -S . -B build/test-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DQUILLO_FUZZ=ON -DQUILLO_WERROR=ON >/dev/null && cmake --build build/test-fuzz -j2'; then
  timed "fuzzing" eval 'fuzz/run.sh build/test-fuzz "$QUILLO_FUZZ_SECONDS" | tee build/test-fuzz/fuzz.log'
  fuzz_status=$?
  fuzz_passed=$(grep -c '^fuzz_[a-z]*: passed' build/test-fuzz/fuzz.log)
  fuzz_failed=$(grep -c '^fuzz_[a-z]*: failed' build/test-fuzz/fuzz.log)
  # A run that failed without naming a target (its set-up broke) still counts as a failure.
  [ "$fuzz_status" -ne 0 ] && [ "$fuzz_failed" -eq 0 ] && fuzz_failed=1
  passed=$((passed + fuzz_passed))
  failed=$((failed + fuzz_failed))
else
  echo "== the fuzz build failed"
  failed=$((failed + 1))
fi

[ "$failed" -eq 0 ]
