#!/usr/bin/env bash
# Builds the program optimised (build-bench/, or $RENDER_BENCH_DIR) and runs the offline render
# A/B against FluidSynth's own file renderer (bench/render_ab.py): a 404-second song, the median
# of 5 wall times and the peak memory of each. Needs the fluidsynth program (tools/deps.sh).
# Usage: tools/render-bench.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${RENDER_BENCH_DIR:-build-bench}
command -v fluidsynth >/dev/null || { echo "render-bench.sh: install fluidsynth" >&2; exit 2; }
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# The options of the usual optimised build, so that ccache hands over its objects.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSTEPLOOM_BENCH=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build" --target steploom >/dev/null
exec python3 bench/render_ab.py --steploom "$build/steploom" --runs "${1:-5}"
