#!/bin/sh
# Starts the program under a virtual X display with the demo pattern (drums, synth notes and a
# sample track) and saves the main window to docs/screenshot.png.
# Usage: tools/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}
out=${2:-"$root/docs/screenshot.png"}
mkdir -p "$(dirname "$out")"
# A throw-away home so the run leaves no settings behind.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
    xvfb-run -a -s "-screen 0 1024x768x24" \
    "$build/steploom" --audio=null --no-splash --demo --screenshot="$out"
echo "saved $out"
