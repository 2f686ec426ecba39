#!/usr/bin/env bash
# How the program's grid behaves across JACK xruns, beside another client: a private JACK server
# (dummy driver, synchronous), jack_metro at 120 BPM and the program playing tests/data/songs/
# beat.slf (a bass drum on every beat at 120 BPM) are recorded by jack_capture, one channel each.
# The server is stopped twice for STALL_MS (SIGSTOP, SIGCONT) while they play: each stall is an
# xrun for every client. The analysis prints, per beat, where the program's hit falls against
# jack_metro's click and against the server's frame grid, before and after each stall.
# Usage: tools/jack-xrun-check.sh [BUILD_DIR] [RATE] [STALL_MS]   (defaults: build-rel 44100 300)
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-rel}
rate=${2:-44100}
stall=${3:-300}
program=$build/steploom
[ -x "$program" ] || { echo "jack-xrun-check.sh: $program is not built" >&2; exit 2; }
soundfont=/usr/share/sounds/sf2/TimGM6mb.sf2
[ -f "$soundfont" ] || soundfont=/usr/share/sounds/sf2/FluidR3_GM.sf2
work=$(mktemp -d /tmp/jack-xrun.XXXXXX)
export JACK_DEFAULT_SERVER=steploom_xrun_$$ JACK_NO_START_SERVER=1 QT_QPA_PLATFORM=offscreen
export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
pids=()
finish() {
    for pid in "${pids[@]}"; do kill -CONT "$pid" 2>/dev/null; kill "$pid" 2>/dev/null; done
    wait 2>/dev/null
}
trap finish EXIT

jackd -R -S -d dummy -r "$rate" -p 256 >"$work/jackd.log" 2>&1 &
jackd=$!
pids+=("$jackd")
for _ in $(seq 40); do jack_lsp >/dev/null 2>&1 && break; sleep 0.1; done
jack_metro -b 120 -f 1000 -D 5 -A 0.8 -n metro >"$work/metro.log" 2>&1 &
pids+=($!)
"$program" /open tests/data/songs/beat.slf --audio=jack --soundfont="$soundfont" --no-splash \
    --autoplay --verbose >"$work/program.log" 2>&1 &
program_pid=$!
pids+=("$program_pid")
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q "StepLoom:out_1" && break; sleep 0.1; done
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q "metro:" && break; sleep 0.1; done
metro_port=$(jack_lsp | grep "^metro:" | head -1)
jack_capture --disable-console --no-stdin --bitdepth 16 --channels 2 --port "$metro_port" --port StepLoom:out_1 \
    "$work/both.wav" >"$work/capture.log" 2>&1 &
capture=$!
pids+=("$capture")
sleep 5
for _ in 1 2; do
    kill -STOP "$jackd"
    sleep "$(awk "BEGIN { print $stall / 1000 }")"
    kill -CONT "$jackd"
    sleep 4
done
kill -INT "$capture"
wait "$capture" 2>/dev/null
kill "$program_pid"
wait "$program_pid" 2>/dev/null
echo "== server xruns"
grep -o "XRun = [0-9]* usec" "$work/jackd.log" | awk '{ n++; if ($3 > max) max = $3 } END { printf "%d xruns reported by the server, the longest %.1f ms\n", n, max / 1000 }'
echo "== program"
grep -E "sound through|underrun" "$work/program.log" | tail -2
echo "== recording"
python3 tools/jack-xrun-onsets.py "$work/both.wav"
