// `steploom render FILE OUT.wav [--song | --pattern N [--passes K]]`: plays the song once (no
// loop) or pattern N K times through the real sequencer, synth and mixer on the virtual clock,
// faster than real time, and writes the mix from the first step to the end of the last note's
// release plus a tail as a WAV file (PCM 16-bit stereo at the clock's rate, 44100 Hz). The file
// appears only once it is complete: on any failure, or when the sound is longer than a WAV file
// holds, the file of that name stays as it was. Main thread.
#pragma once

#include "audio/TimerService.h"

#include <QString>

#include <optional>
#include <string>

namespace steploom {

struct RenderCommand {
    static constexpr int MaxPasses = 1000;
    // Sound rendered after the last note-off, so that releases and reverb die away.
    static constexpr Nanos ReleaseTail = 2000 * NanosPerMs;

    QString input, output;
    QString soundFont; // --soundfont=FILE: the SoundFont asked for (empty: the installed one)
    bool song = true;
    int pattern = 0; // 1-based, when not the song
    int passes = 1;

    // Reads argv[2..]: the two file names and the options, in any order. Nothing on bad
    // arguments: `error` then holds the reason, or stays empty
    // when the usage line says it best.
    static std::optional<RenderCommand> parse(int argc, char** argv, std::string& error);

    // Renders; false with a one-line reason in `error`. Warnings go to stderr, and on a
    // terminal a progress line.
    bool run(std::string& error) const;
};

} // namespace steploom
