#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the optimised build with the
# program, the benchmarks and the live timing check on private PulseAudio and JACK servers
# (skipped with the reason where they cannot start); then every other test, the window tests
# offscreen and the fuzz corpus replays included, under AddressSanitizer+UBSan, and the core
# tests again under ThreadSanitizer.
# STEPLOOM_SKIP_SANITIZERS=1 skips the two sanitizer builds and runs every test in the
# optimised build instead.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh test
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen

sanitizers=1
[ "${STEPLOOM_SKIP_SANITIZERS:-0}" = 1 ] && sanitizers=0
unit=ON
[ $sanitizers = 1 ] && unit=OFF # they run under the sanitizers below
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEPLOOM_UNIT_TESTS=$unit
cmake --build build -j"$jobs"
if [ $unit = ON ]; then
    ctest --test-dir build --output-on-failure --no-tests=error -j"$jobs" -LE live
fi
# The live check listens to real sound servers on a shared machine: a test that fails gets two
# more tries, but no failed try is hidden: each one's output (its cause) stays in the log, and
# the failed tries are counted and listed at the end. tools/live-repeat.sh runs a test many
# times without retries, for figures.
live_log=build/live-check.log
set +e
ctest --test-dir build --output-on-failure --no-tests=error -L live --repeat until-pass:3 2>&1 |
    tee "$live_log"
live_status=${PIPESTATUS[0]}
set -e
failed_tries=$(grep -cE 'Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout)' "$live_log" || true)
echo "live check: $failed_tries failed tr$([ "$failed_tries" = 1 ] && echo y || echo ies)" \
     "(each with its output above; the log is $live_log)"
grep -E 'Test +#[0-9]+: .*\*\*\*(Failed|Exception|Timeout)' "$live_log" | sed 's/^/    /' || true
[ "$live_status" -eq 0 ] || exit "$live_status"

if [ $sanitizers = 1 ]; then
    for san in address thread; do
        dir=build-$san
        gui=OFF
        [ "$san" = address ] && gui=ON
        cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSTEPLOOM_SANITIZE=$san \
            -DSTEPLOOM_GUI=$gui -DSTEPLOOM_BENCH=OFF -DSTEPLOOM_LIVE_TESTS=OFF
        cmake --build "$dir" -j"$jobs"
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
        ASAN_OPTIONS="detect_leaks=1" LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp" \
        UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
            ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
    done
fi
