// `steploom render FILE OUT [--song | --pattern N [--passes K]] [--format wav|flac]
// [--bits 16|24] [--rate 44100|48000] [--stems DIR] [--threads N]`: plays the song once (no
// loop) or pattern N K times through the real sequencer, synth and mixer on the virtual clock,
// faster than real time, and writes the mix from the first step to the end of the last note's
// release plus a tail (AudioExport): WAV PCM 16-bit stereo 44100 Hz unless told otherwise, the
// format following OUT's extension (.wav or .flac) when --format is not given. --stems writes
// one file per used track into DIR besides, each track on a thread of its own. The synth renders
// its voices on every core (at most 8), or on N with --threads N: the same samples either way
// (see AudioExport). The files appear
// only once complete: on any failure the files of those names stay as they were. Main thread.
#pragma once

#include "audio/AudioFileWriter.h"

#include <QString>

#include <optional>
#include <string>

namespace steploom {

struct RenderCommand {
    static constexpr int MaxPasses = 1000;
    static constexpr int MaxThreads = 64;

    QString input, output;
    QString soundFont; // --soundfont=FILE: the SoundFont asked for (empty: the installed one)
    bool song = true;
    int pattern = 0; // 1-based, when not the song
    int passes = 1;
    AudioFileFormat format = AudioFileFormat::Wav16;
    int rate = 44100;
    QString stemsFolder; // --stems DIR (empty: no stems)
    int threads = 0;     // --threads N: the synth's cores (0: every core)

    // Reads argv[2..]: the two file names and the options, in any order. Nothing on bad
    // arguments: `error` then holds the reason, or stays empty
    // when the usage line says it best.
    static std::optional<RenderCommand> parse(int argc, char** argv, std::string& error);

    // Renders; false with a one-line reason in `error`. Warnings go to stderr, and on a
    // terminal a progress line.
    bool run(std::string& error) const;
};

} // namespace steploom
