#!/usr/bin/env bash
# Plays the live timing check many times in a row, without retries, first on an idle machine
# and then with a busy loop on every core, and prints one line per run: passed or failed, the
# largest kit and sample errors, and the underruns the program and the server counted.
# Usage: tools/live-repeat.sh [BUILD_DIR] [RUNS] [TEST]   (defaults: build 20 LiveTiming.PulseAudio)
# The build needs the live tests (-DSTEPLOOM_LIVE_TESTS=ON). Logs go to BUILD_DIR/live-repeat/.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-20}
test=${3:-LiveTiming.PulseAudio}
binary=$build/tests/live_tests
[ -x "$binary" ] || { echo "live-repeat.sh: $binary is not built" >&2; exit 2; }
logs=$build/live-repeat
mkdir -p "$logs"
export QT_QPA_PLATFORM=offscreen

busy=()
startLoad() {
    for _ in $(seq "$(nproc)"); do
        nice -n 0 bash -c 'while :; do :; done' &
        busy+=($!)
    done
}
stopLoad() {
    for pid in "${busy[@]}"; do kill "$pid" 2>/dev/null; done
    for pid in "${busy[@]}"; do wait "$pid" 2>/dev/null; done
    busy=()
}
trap stopLoad EXIT

failures=0
series() {
    local load=$1
    for i in $(seq "$runs"); do
        local log=$logs/$load-$i.log
        "$binary" --gtest_filter="$test" >"$log" 2>&1
        local rc=$?
        local result=passed
        if grep -q '\[  SKIPPED \]' "$log"; then
            result=skipped
        elif [ $rc -ne 0 ]; then
            result=FAILED
            failures=$((failures + 1))
        fi
        local kit sample counts
        kit=$(grep -o 'kit hits [0-9]*, error max [0-9.]* ms' "$log" | grep -o '[0-9.]* ms' | head -1)
        sample=$(grep -o 'error max [0-9.]* frames' "$log" | grep -o '[0-9.]* frames' | head -1)
        counts=$(grep -o '[0-9]* underruns, [0-9]* late events, [0-9]* dropped events; server underflows [0-9]*' "$log" | head -1)
        printf '%s run %2d: %s; kit max %s, sample max %s; %s\n' "$load" "$i" "$result" \
            "${kit:-?}" "${sample:-?}" "${counts:-no counts}"
        if [ "$result" = FAILED ]; then
            grep -E 'Failure|Expected|falls on step|error|which is' "$log" | head -6 | sed 's/^/    /'
        fi
    done
}

series idle
startLoad
series loaded
stopLoad
echo "live-repeat.sh: $failures failed run(s) of $((2 * runs)); logs in $logs"
[ $failures -eq 0 ]
