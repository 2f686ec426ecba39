#!/usr/bin/env bash
# Renders the three song projects of tests/data/songs with the program as it was at BASE and as
# it is at NEW (default: the working tree), both built here with the same options, and compares
# the WAV files byte for byte. Files that differ are compared sample by sample: within -80 dBFS
# (and of equal length) they count as the same sound, so a change that only moves least
# significant bits shows as such. Exit 0 when every render is identical or the same sound.
# RENDER_COMPARE_OPTIONS adds options to both renders (e.g. "--threads 2" when both builds
# take it).
# Usage: tools/render-compare.sh BASE [NEW]     e.g. tools/render-compare.sh 10002c0
# The builds stay in build-render-compare/ (or $RENDER_COMPARE_DIR), so that a second run is short.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
base=${1:?usage: tools/render-compare.sh BASE [NEW]}
new=${2:-}
work=${RENDER_COMPARE_DIR:-$repo/build-render-compare}
mkdir -p "$work"
work=$(cd "$work" && pwd)
cleanup() {
    for tree in "$work"/tree-*; do
        [ -d "$tree" ] && git -C "$repo" worktree remove --force "$tree" >/dev/null 2>&1 || true
    done
    rm -rf "$work"/tree-* "$work"/songs "$work"/data "$work"/config "$work"/*.wav "$work"/*.log
}
cleanup
trap cleanup EXIT

soundfont=""
for candidate in /usr/share/sounds/sf2/TimGM6mb.sf2 /usr/share/sounds/sf2/FluidR3_GM.sf2; do
    [ -f "$candidate" ] && { soundfont=$candidate; break; }
done
[ -n "$soundfont" ] || { echo "render-compare.sh: no General MIDI SoundFont installed" >&2; exit 2; }

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

# build NAME REV: the program of REV (the working tree when REV is empty) in $work/build-NAME.
build() {
    local name=$1 rev=$2 source=$repo
    if [ -n "$rev" ]; then
        source=$work/tree-$name
        git -C "$repo" worktree add --detach "$source" "$rev" >/dev/null
    fi
    cmake -S "$source" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSTEPLOOM_GUI=OFF -DSTEPLOOM_TESTS=OFF -DSTEPLOOM_BENCH=OFF "${launcher[@]}" >/dev/null
    cmake --build "$work/build-$name" --target steploom >/dev/null
}

echo "render-compare.sh: building $base and ${new:-the working tree}"
build base "$base"
build new "$new"

export XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/config
cp -r tests/data/songs "$work/songs"
status=0
for project in "$work"/songs/*.slf; do
    song=$(basename "$project" .slf)
    for name in base new; do
        # shellcheck disable=SC2086
        "$work/build-$name/steploom" render "$project" "$work/$song-$name.wav" \
            --soundfont="$soundfont" ${RENDER_COMPARE_OPTIONS:-} 2>"$work/$song-$name.log" ||
            { echo "$song: the $name build could not render it:"; cat "$work/$song-$name.log"; status=1; }
    done
    if cmp -s "$work/$song-base.wav" "$work/$song-new.wav"; then
        echo "$song: identical ($(stat -c %s "$work/$song-new.wav") bytes, sha256 $(sha256sum "$work/$song-new.wav" | cut -c1-16))"
    elif close=$(python3 - "$work/$song-base.wav" "$work/$song-new.wav" <<'PY'
import math, sys, wave
a, b = (wave.open(f, "rb") for f in sys.argv[1:3])
x, y = (memoryview(w.readframes(w.getnframes())).cast("h") for w in (a, b))
if a.getparams()[:3] != b.getparams()[:3] or len(x) != len(y):
    sys.exit(1)
worst = max((abs(p - q) for p, q in zip(x, y)), default=0) / 32767
print(f"{20 * math.log10(worst):.1f} dBFS" if worst else "-inf dBFS")
sys.exit(0 if worst < 1e-4 else 1)
PY
    ); then
        echo "$song: the same sound (largest difference $close)"
    else
        echo "$song: DIFFERENT ($(cmp "$work/$song-base.wav" "$work/$song-new.wav" 2>&1 | head -1)${close:+, largest difference $close})"
        status=1
    fi
done
exit $status
