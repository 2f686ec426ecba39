#!/bin/sh
# Starts the program under a virtual X display with the demo pattern (drums, synth notes and a
# sample track) and saves the main window: docs/screenshot.png at the normal display scale and
# docs/screenshot-large.png at the large one (120 dots per inch).
# Usage: tools/screenshot.sh [BUILD_DIR] [OUTPUT_PNG [normal|large]]
#   With OUTPUT_PNG only that picture is made, at the scale given (normal by default).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-"$root/build"}

shot() { # OUTPUT SCALE
    out=$1
    mkdir -p "$(dirname "$out")"
    # A throw-away home so the run leaves no settings behind.
    home=$(mktemp -d)
    # The large scale is reached as on a real 120 dots-per-inch desktop: the screen reports
    # 120 logical dots per inch and the toolkit keeps whole device pixels.
    dpi=96
    [ "$2" = large ] && dpi=120
    HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        QT_FONT_DPI=$dpi QT_SCALE_FACTOR_ROUNDING_POLICY=Round \
        xvfb-run -a -s "-screen 0 1280x1024x24 -dpi $dpi" \
        "$build/steploom" --audio=null --no-splash --demo --screenshot="$out"
    rm -rf "$home"
    echo "saved $out ($2 display scale)"
}

if [ $# -ge 2 ]; then
    shot "$2" "${3:-normal}"
else
    shot "$root/docs/screenshot.png" normal
    shot "$root/docs/screenshot-large.png" large
fi
