#!/usr/bin/env python3
"""Offline render A/B: `steploom render` (its synth on every core, and with --threads 1 on one)
against FluidSynth's own file renderer (`fluidsynth -F`) on the same long song.

The song is tests/data/songs/busy.slf with its song list repeated to 404 entries (404 s at its
tempo of 240); FluidSynth renders the Standard MIDI File that `steploom export-midi --standard`
writes of it, with the same SoundFont. Each renderer runs RUNS times; the wall time is the
median, the peak memory the largest resident set of the child (wait4's rusage).

usage: render_ab.py --steploom BUILD/steploom [--soundfont SF2] [--runs 5] [--work DIR]
                    [--skip-single]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROWS, TRACKS, WAVE_COLUMNS, PATH_FIELD, SONG_ENTRIES = 1600, 8, 16, 260, 500
KIT_CELLS = 61
SYNTH_CELLS = KIT_CELLS + ROWS * TRACKS * 8 + 4
WAVE_CELLS = SYNTH_CELLS + ROWS * TRACKS * 12 + 4
PATHS = WAVE_CELLS + ROWS * WAVE_COLUMNS * 2 + 4
SONG = PATHS + TRACKS * PATH_FIELD + 4 + TRACKS * 2 + 4 + TRACKS * 2 + 4


def long_song(source, target, entries=404):
    data = bytearray(open(source, "rb").read())
    assert data[SONG - 4:SONG] == b"Song", "unexpected project layout"
    song = [p for p in data[SONG:SONG + SONG_ENTRIES]]
    used = song[:song.index(0)] if 0 in song else song
    for i in range(SONG_ENTRIES):
        data[SONG + i] = used[i % len(used)] if i < entries else 0
    open(target, "wb").write(bytes(data))


def timed(command):
    start = time.monotonic()
    child = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
    err = child.stderr.read().decode(errors="replace")
    if status != 0:
        sys.exit(f"failed ({status}): {' '.join(command)}\n{err}")
    return wall, usage.ru_maxrss / 1024.0  # MiB


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser()
    ap.add_argument("--steploom", required=True)
    ap.add_argument("--soundfont", default="/usr/share/sounds/sf2/FluidR3_GM.sf2")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--work")
    ap.add_argument("--skip-single", action="store_true", help="leave out the one-core render")
    a = ap.parse_args()
    work = a.work or tempfile.mkdtemp(prefix="render-ab-")
    os.makedirs(work, exist_ok=True)
    songs = os.path.join(here, "..", "tests", "data", "songs")
    for name in os.listdir(songs):
        shutil.copy(os.path.join(songs, name), work)
    project = os.path.join(work, "long.slf")
    long_song(os.path.join(work, "busy.slf"), project)
    midi = os.path.join(work, "long.mid")
    env = dict(os.environ, XDG_DATA_HOME=os.path.join(work, "data"),
               XDG_CONFIG_HOME=os.path.join(work, "config"))
    os.environ.update(env)
    subprocess.run([a.steploom, "export-midi", project, midi, "--standard"], check=True)
    sf = "--soundfont=" + a.soundfont
    contenders = {
        "steploom render": [a.steploom, "render", project, os.path.join(work, "ours.wav"), sf],
        "steploom render --threads 1": [a.steploom, "render", project,
                                        os.path.join(work, "single.wav"), sf, "--threads", "1"],
        "fluidsynth -F": ["fluidsynth", "-F", os.path.join(work, "fluidsynth.wav"), "-r",
                          "44100", "-ni", a.soundfont, midi],
    }
    if a.skip_single:
        del contenders["steploom render --threads 1"]
    results = {name: [] for name in contenders}
    loads = [os.getloadavg()[0]]
    for _ in range(a.runs):  # interleaved, so a change of load hits every contender alike
        for name, command in contenders.items():
            results[name].append(timed(command))
        loads.append(os.getloadavg()[0])
    print(f"song: {project} (404 entries), SoundFont {a.soundfont}, {a.runs} runs each, "
          f"{os.cpu_count()} cores, 1-min load average {min(loads):.2f}..{max(loads):.2f}")
    medians = {}
    for name, runs in results.items():
        walls = [w for w, _ in runs]
        medians[name] = statistics.median(walls)
        print(f"{name:32s} median wall {medians[name]:6.2f} s  (runs {', '.join(f'{w:.2f}' for w in walls)})"
              f"  peak memory {max(m for _, m in runs):7.1f} MiB")
    base = medians["fluidsynth -F"]
    for name in [n for n in contenders if n.startswith("steploom")]:
        print(f"A/B wall, fluidsynth -F / {name}: {base / medians[name]:.2f}")
    if "steploom render --threads 1" in contenders:
        same = open(os.path.join(work, "ours.wav"), "rb").read() == \
            open(os.path.join(work, "single.wav"), "rb").read()
        print("every core against one core: " + ("the same file, byte for byte" if same else
                                                  "the files DIFFER"))


if __name__ == "__main__":
    main()
