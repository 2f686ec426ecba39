#!/usr/bin/env python3
"""Onsets of a two-channel recording (channel 1: a metronome, channel 2: the program's beat) and
where each of the program's hits falls against the metronome's last click, in frames. A jump in
that offset is a shift of one grid against the other."""
import struct
import sys
import wave

def onsets(samples, rate, threshold=0.05, quiet_ms=100):
    found, quiet, need = [], 0, rate * quiet_ms // 1000
    for i, v in enumerate(samples):
        if abs(v) >= threshold:
            if quiet >= need:
                found.append(i)
            quiet = 0
        else:
            quiet += 1
    return found

def main(path):
    with wave.open(path) as w:
        rate, channels, width, n = w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()
        raw = w.readframes(n)
    if width == 2:
        data = [v / 32768.0 for v in struct.unpack("<%dh" % (n * channels), raw)]
    elif width == 4:
        ints = struct.unpack("<%di" % (n * channels), raw)
        data = [v / 2147483648.0 for v in ints]
    else:
        sys.exit("unexpected sample width %d" % width)
    metro = onsets(data[0::channels], rate)
    beat = onsets(data[1::channels], rate)
    print("%d Hz, %.2f s; metronome clicks %d, program hits %d" % (rate, n / rate, len(metro), len(beat)))
    period = rate * 60 / 120
    # Each onset against the grid its channel started on (one beat = rate / 2 frames at 120 BPM).
    # The program's kit notes sound on the synth's 64-frame blocks, so its hits sit up to 64
    # frames from an exact grid; a move of more than that is a shift.
    for name, hits, tolerance in (("metronome", metro, 2), ("program", beat, 64)):
        if not hits:
            continue
        first = hits[0]
        moves = []
        previous = None
        for k, h in enumerate(hits):
            beats = round((h - first) / period)
            deviation = h - (first + beats * period)
            if previous is not None and abs(deviation - previous) > tolerance:
                moves.append("beat %d (%.2f s): %+d frames" % (beats, h / rate, round(deviation - previous)))
            previous = deviation if not moves or previous is None or abs(deviation - previous) > tolerance else previous
        spread = [h - (first + round((h - first) / period) * period) for h in hits]
        print("%s: %d onsets, deviation from its first grid %+.0f to %+.0f frames; moves: %s" %
              (name, len(hits), min(spread), max(spread), "; ".join(moves) if moves else "none"))
    for b in beat:
        before = [m for m in metro if m <= b + rate // 100]
        if before:
            print("program hit at %.3f s: %+d frames after the click" % (b / rate, b - before[-1]))

if __name__ == "__main__":
    main(sys.argv[1])
