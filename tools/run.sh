#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh run
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSTEPLOOM_TESTS=OFF -DSTEPLOOM_BENCH=OFF
cmake --build build-release -j"$(nproc)"
exec build-release/steploom "$@"
