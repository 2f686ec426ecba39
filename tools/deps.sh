#!/usr/bin/env bash
# Installs with apt whatever of the build and run dependencies is missing. Debian 12 is the
# reference; Debian 13 and Ubuntu 24.04 work too (they ship RtAudio 6 and RtMidi 6 under the
# same package names, which the build accepts). A package given as "a|b" is the first of the
# alternatives this system's apt knows (a SoundFont may be packaged under another name).
# Usage: tools/deps.sh [run|test]
set -euo pipefail
kind=${1:-run}

distro=unknown
if [ -r /etc/os-release ]; then
    # shellcheck disable=SC1091
    distro=$(. /etc/os-release && echo "${ID:-unknown}-${VERSION_ID:-}")
fi

pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools
      libfluidsynth-dev libsndfile1-dev libsamplerate0-dev librtaudio-dev librtmidi-dev libmpg123-dev zlib1g-dev
      libasound2-dev libjack-jackd2-dev libpulse-dev ableton-link-dev libasio-dev libgtest-dev libgmock-dev libbenchmark-dev
      fonts-dejavu-core "timgm6mb-soundfont|fluid-soundfont-gm")
if [ "$kind" = run ]; then
    pkgs+=(fluid-soundfont-gm)
else
    # xvfb for the window tests; the sound servers and recorders for the live timing check;
    # fluidsynth's own file renderer, the baseline of tools/render-bench.sh.
    # jackd2 replaces jack1, whose development files RtAudio's and RtMidi's packages may have
    # pulled in: libjack-jackd2-dev (the JACK MIDI ports build on it) is in the same apt call.
    pkgs+=(xvfb xauth pulseaudio pulseaudio-utils jackd2 jack-capture fluidsynth ableton-link-utils)
fi

# Whether apt has a candidate for the package (from this system's own package lists).
known() {
    apt-cache policy "$1" 2>/dev/null | grep -q 'Candidate: [^(]'
}

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

missing=()
for p in "${pkgs[@]}"; do
    IFS='|' read -r -a choices <<<"$p"
    chosen=""
    for c in "${choices[@]}"; do
        if installed "$c"; then
            chosen=installed
            break
        fi
    done
    [ "$chosen" = installed ] && continue
    if ((${#choices[@]} > 1)); then
        for c in "${choices[@]}"; do
            if known "$c"; then
                chosen=$c
                break
            fi
        done
        if [ -z "$chosen" ]; then
            echo "deps.sh: none of ${choices[*]} is known to apt on $distro" >&2
            chosen=${choices[0]}
        fi
    else
        chosen=${choices[0]}
    fi
    missing+=("$chosen")
done
if ((${#missing[@]})); then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
