#!/usr/bin/env python3
"""Writes the eight robot melodies data/robot1.sng .. data/robot8.sng.

A melody is a loop of steps. Each track has a General MIDI program and one cell per step: "."
is a rest, otherwise the key characters to press (several joined with "+" sound together). The
song text is: group, time mark, group, time mark, ..., group, final time mark; a group holds a
key entry (key character, program) for every track that plays on that step, and a time mark
("|", high byte, low byte) the pause in milliseconds to the next group.

Key characters, as typed on the piano window:
  octave 1 (with Shift)  q w e r t y u   black @ # % ^ &
  octave 2               Q W E R T Y U   black 2 3 5 6 7
  octave 3               I O P [ ] Z X   black 9 0 = \\ S
  octave 4               C V B N M , .   black F G J K L
  (C D E F G A B, black keys C# D# F# G# A#)

Run from the source tree: python3 tools/make_robot_melodies.py
"""
import os
import sys

# General MIDI programs (0-based).
E_PIANO, MUSIC_BOX, VIBES, MARIMBA = 4, 10, 11, 12
NYLON, ACOUSTIC_BASS, FINGER_BASS, SYNTH_BASS = 24, 32, 33, 38
HARP, SQUARE_LEAD, WARM_PAD = 46, 80, 89
AGOGO, STEEL_DRUMS, WOODBLOCK, TAIKO, SYNTH_DRUM = 113, 114, 115, 116, 118


def cells(text):
    return text.split()


MELODIES = [
    # 1: a steady beat with a bass line in C minor.
    (125, [
        (TAIKO, cells("q . . . q . . . q . . . q . . q " * 2)),
        (WOODBLOCK, cells(". . C . . . C . . . C . . . C C " * 2)),
        (SYNTH_BASS, cells("Q . . Q . . 3 . T . . R . 3 . . "
                           "Q . . Q . . 3 . 7 . . T . R 3 .")),
    ]),
    # 2: C - Am - F - G, arpeggios on the vibraphone over a fingered bass.
    (140, [
        (VIBES, cells("I P ] P I P ] P Z I P I Z I P I "
                      "[ Z I Z [ Z I Z ] X O X ] X O X")),
        (FINGER_BASS, cells("q . . . q . t . y . . . y . e . "
                            "r . . . r . I . t . . . t . u .")),
    ]),
    # 3: a pentatonic marimba riff with an agogo bell.
    (120, [
        (MARIMBA, cells("I O P . ] P O . I . Z ] P . O . "
                        "P ] Z . C Z ] . P . O I O . . .")),
        (AGOGO, cells("V . . V . . V . . . V . V . . . " * 2)),
        (ACOUSTIC_BASS, cells("Q . . . . . . . T . . . . . . . "
                              "Y . . . . . . . T . . . R . . .")),
    ]),
    # 4: off-beat electric piano chords over a walking bass and a taiko pulse.
    (150, [
        (E_PIANO, cells(". I+P+] . I+P+] . I+P+] . I+P+] "
                        ". [+Z+I . [+Z+I . ]+X+O . ]+X+O")),
        (ACOUSTIC_BASS, cells("Q . T . Y . T . R . Y . T . U . "
                              "R . Y . I . Y . T . U . O . U .")),
        (TAIKO, cells("q . . . . . . . q . . q . . . . " * 2)),
    ]),
    # 5: a harp rising and falling in A minor, three notes a beat.
    (110, [
        (HARP, cells("Y I P Z P I Y I P Z P I "
                     "R Y I [ I Y R Y I [ I Y "
                     "T U O ] O U T U O ] O U "
                     "E Y I P I Y E 6 X P X 6")),
        (NYLON, cells("y . . . . . . . . . . . "
                      "r . . . . . . . . . . . "
                      "t . . . . . . . . . . . "
                      "e . . . . . . . . . . .")),
    ]),
    # 6: a calypso on the steel drums.
    (130, [
        (STEEL_DRUMS, cells("I . P ] . ] Z . ] . P . I . O . "
                            "P . [ Z . Z X . Z . ] . P . O .")),
        (SYNTH_BASS, cells("Q . . T . . Q . Q . . T . . Y . "
                           "R . . Y . . R . T . . U . . T .")),
        (WOODBLOCK, cells(". . C . . C . . . . C . . C . . " * 2)),
    ]),
    # 7: a synth drum groove under a square-wave ostinato.
    (125, [
        (SYNTH_DRUM, cells("q . . q . . q . . . q . q . . . " * 2)),
        (SQUARE_LEAD, cells("I . I P . I ] . I . I P . ] P . "
                            "I . I P . I Z . ] . P . O . I .")),
    ]),
    # 8: slow warm pad chords with a music box twinkling above.
    (200, [
        (WARM_PAD, cells("Q+E+T . . . . . . . Y+Q+E . . . . . . . "
                         "R+Y+Q . . . . . . . T+U+W . . . . . . .")),
        (MUSIC_BOX, cells("C . B . M . B . , . M . B . V . "
                          "C . N . , . N . M . . . . . . .")),
    ]),
]


def song_text(step_ms, tracks):
    steps = max(len(pattern) for _, pattern in tracks)
    groups = []
    for i in range(steps):
        group = bytearray()
        for program, pattern in tracks:
            cell = pattern[i] if i < len(pattern) else "."
            if cell == ".":
                continue
            for key in cell.split("+"):
                assert len(key) == 1, key
                group += bytes([ord(key), program])
        if group:
            groups.append((i, group))
    text = bytearray()
    for n, (step, group) in enumerate(groups):
        text += group
        next_step = groups[n + 1][0] if n + 1 < len(groups) else steps
        pause = (next_step - step) * step_ms
        assert 0 < pause <= 32767
        text += bytes([ord("|"), pause >> 8, pause & 0xFF])
    return bytes(text)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = os.path.join(root, "data")
    for n, (step_ms, tracks) in enumerate(MELODIES, start=1):
        path = os.path.join(out, "robot%d.sng" % n)
        with open(path, "wb") as f:
            f.write(song_text(step_ms, tracks))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
