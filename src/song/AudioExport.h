// Export Audio: renders the song once (no loop) or one pattern for a number of passes through
// the real sequencer, synth and mixer on a virtual clock, faster than real time, and writes the
// mix as WAV (16- or 24-bit) or FLAC (16- or 24-bit) at 44100 or 48000 Hz, from the first step
// to the end of the last note's release plus a tail; optionally one file per used track (the
// stems, see ExportStems) beside it.
//
// The mix is one engine that plays every track (an ExportPart with all of them), so it is exactly
// the one-engine render, its synth rendering its voices on every core (FluidSynth's parallel
// rendering, which gives the same samples as one core; the mixer hands it the blocks between two
// notes in one call, so the cores meet once per span rather than every 64 frames). The stems of
// the kit and the synth tracks come from the mix's own synth, one output per MIDI channel; a
// wave track's stem is a part of its own (an engine that sounds only that track), rendered on a
// thread of its own beside the mix. The stems are not limited: they sum to the mix wherever the
// mix stays within full scale.
//
// Files appear only once complete: every file is written under a private name beside its target
// and renamed at the end; a cancelled or failed export leaves none of them (and any older
// file of the same name whole).
//
// Threads: construct and prepare() on the thread that owns the project's cells (the UI thread in
// the program), run() on any one thread (a worker in the window); cancel(), progress() and
// cancelled() from any thread.
#pragma once

#include "audio/AudioFileWriter.h"
#include "audio/TimerService.h"

#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <bitset>
#include <memory>
#include <string>
#include <vector>

namespace steploom {

class ExportPart;
class ProjectLoader;

struct AudioExportOptions {
    bool song = true;
    int pattern = 0; // 0-based, when not the song
    int passes = 1;
    AudioFileFormat format = AudioFileFormat::Wav16;
    int sampleRate = 44100;
    QString output; // the mix
    bool stems = false;
    QString stemsFolder; // where the stems go
    QString stemsPrefix; // put before each stem's name ("beat - ")
    std::string soundFont; // the SoundFont file; empty: kit and synth tracks are silent
    int threads = 0;       // the synth's cores for a mix without stems (0: every core, at most
                           // MaxCores)
};

class AudioExport {
public:
    static constexpr int MaxPasses = 1000;
    static constexpr int SampleRates[] = {44100, 48000};
    // Sound rendered after the last note-off, so that releases and reverb die away.
    static constexpr Nanos ReleaseTail = 2000 * NanosPerMs;
    // Longest wait for the notes still held at the end (a note lasts at most 16 steps).
    static constexpr Nanos MaxReleaseWait = 30000 * NanosPerMs;
    static constexpr std::int64_t ChunkFrames = 4096;
    static constexpr int MaxCores = 8;
    // prepare()'s error for a song render of a project whose song is empty.
    static constexpr const char* NoSong = "the project has no song; export a pattern instead";

    explicit AudioExport(AudioExportOptions options);
    ~AudioExport();
    AudioExport(const AudioExport&) = delete;
    AudioExport& operator=(const AudioExport&) = delete;

    // Loads the project into every part through `loader` (on this thread; not kept). False
    // with a one-line reason in `error`.
    bool prepare(ProjectLoader& loader, std::string& error);
    // Renders and writes every file. False with a one-line reason in `error` (cancelled: "the
    // export was cancelled"); no file is left then.
    bool run(std::string& error);

    void cancel() { stop.store(true, std::memory_order_relaxed); }
    bool cancelled() const { return stop.load(std::memory_order_relaxed); }
    // The share rendered and written, 0..1.
    double progress() const { return done.load(std::memory_order_relaxed); }
    // Whether the parts' synths read the SoundFont (after run()).
    bool soundFontLoaded() const { return fontLoaded; }
    // The files of the export, the mix first (known after prepare(); written once run() is true).
    QStringList files() const { return fileNames; }
    // The stems' names (after prepare()).
    QStringList stemNames() const { return stemTitles; }
    int partCount() const { return static_cast<int>(parts.size()); }

private:
    struct Chunk;
    class ChunkQueue;
    void renderPart(std::size_t index);

    const AudioExportOptions options;
    std::vector<std::unique_ptr<ExportPart>> parts;
    std::vector<std::unique_ptr<ChunkQueue>> queues;
    // Each stem: the part that renders it (0: none, its sound is all in the mix's synth
    // channels) and the MIDI channels of the mix's synth it carries.
    struct StemSource {
        std::size_t part = 0;
        std::bitset<16> channels;
    };
    std::vector<StemSource> stemSources;
    QStringList fileNames, stemTitles;
    std::atomic<bool> stop{false};
    std::atomic<double> done{0.0};
    std::atomic<bool> fontFailed{false};
    bool fontLoaded = false;
    std::int64_t expectedFrames = 1;
};

} // namespace steploom
