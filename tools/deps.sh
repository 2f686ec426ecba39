#!/usr/bin/env bash
# Installs with apt whatever of the build and run dependencies is missing (Debian 12).
# Usage: tools/deps.sh [run|test]
set -euo pipefail
kind=${1:-run}
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
      libfluidsynth-dev libsndfile1-dev libsamplerate0-dev librtaudio-dev librtmidi-dev libmpg123-dev zlib1g-dev
      libasound2-dev libjack-jackd2-dev libgtest-dev libgmock-dev libbenchmark-dev fonts-dejavu-core timgm6mb-soundfont)
if [ "$kind" = run ]; then
    pkgs+=(fluid-soundfont-gm)
else
    # xvfb for the window tests; the sound servers and recorders for the live timing check.
    # jackd2 replaces jack1, whose development files RtAudio's and RtMidi's packages may have
    # pulled in: libjack-jackd2-dev (the JACK MIDI ports build on it) is in the same apt call.
    pkgs+=(xvfb xauth pulseaudio pulseaudio-utils jackd2 jack-capture)
fi
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
