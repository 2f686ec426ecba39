// One part of an offline render: a whole engine of its own (mixer, synth, sample clock,
// sequencers, the project loaded into it) that plays the whole song but sounds only some of its
// tracks: the mix (all of them) or a wave track's stem (that track, and no note). Every part
// runs the same sequencer on the same clock, so the parts stay frame-aligned; the part's limiter
// is off, the mix is limited by AudioExport.
// Synth parts rendered apart would differ from the notes played together (measured: up to
// -35 dBFS between a synth track rendered alone and the same track in the mix, the kit's
// channel acting on the others inside FluidSynth), so the stems of kit and synth tracks are
// not parts: the mix's own synth hands them out, one output per MIDI channel
// (setSynthStems). Parts of their own are only the wave tracks' stems, whose sample voices do
// not act on each other.
//
// Threads: construct and load() on the thread that owns the project's cells (the UI thread in
// the program: loading writes cells), then everything else on one other thread at a time (the
// part's render thread), which is this part's clock thread.
#pragma once

#include "audio/Mixer.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"
#include "engine/Engine.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"

#include <QString>

#include <array>
#include <bitset>
#include <string>
#include <vector>

namespace steploom {

// What a part sounds: every note or none (a part without notes makes no synth), and these wave
// tracks.
struct PartTracks {
    bool notes = true;
    std::bitset<8> waves;

    // Whether a word reaches this part's synth: every word but the notes of a part without
    // notes.
    bool plays(std::uint32_t word) const;
};

// Fills a part's engine with the project (the program's project reader: the song folder does not
// read project files itself). Called on the thread that owns the project's cells.
class ProjectLoader {
public:
    virtual ~ProjectLoader() = default;
    // Loads the project into `engine`, its samples into engine.buffers; `sampleNames[t]` is the
    // name of wave track t's sample when it has one that plays, else empty. False with a
    // one-line reason in `error`.
    virtual bool load(Engine& engine, std::array<QString, 8>& sampleNames, std::string& error) = 0;
};

class ExportPart final : private SynthChannelTap {
public:
    static constexpr int KitChannel = 9;
    // The part's render buffer: as large as the mixer's synth span, so that between two notes
    // the synth is called once (the sound is the same for every buffer size).
    static constexpr int RenderFrames = Mixer::SpanFrames;

    ExportPart(int sampleRate, const PartTracks& tracks);
    ~ExportPart();
    ExportPart(const ExportPart&) = delete;
    ExportPart& operator=(const ExportPart&) = delete;

    // Loads the project through `loader`. False with a one-line reason in `error`.
    bool load(ProjectLoader& loader, std::string& error);

    // Before start(), on the loading thread: the tracks this part sounds (the ones given to the
    // constructor until then). The other wave tracks' samples are released.
    void setTracks(const PartTracks& tracks);
    // The patterns the render plays (0-based, in order): the song's, or `pattern`.
    std::vector<int> playedPatterns(bool song, int pattern) const;

    // Before loadSoundFont(), on the render thread: stems this part's synth hands out besides
    // the mix, each the sum of the MIDI channels in its set (an empty set: silence).
    void setSynthStems(std::vector<std::bitset<16>> stems);
    // Render thread, once: the synth's SoundFont (empty: no synth; false when it cannot be
    // read), its voices rendered on `cores` threads. A part without notes (a wave track's stem)
    // makes no synth.
    bool loadSoundFont(const std::string& soundFont, int cores = 1);
    // Render thread, once: starts the song (once, no loop), or pattern `pattern` (0-based) for
    // `passes` passes, and returns the frame at which the music ends (the last step's end).
    std::int64_t start(bool song, int pattern, int passes, std::int64_t& leadIn);

    // Render thread: renders the next frames; the clock's state.
    void render(float* interleavedStereo, std::int64_t frames) { renderer.render(interleavedStereo, frames); }
    // The same, and the synth stems' frames into stems[k] (resized to 2 * frames each).
    void render(float* interleavedStereo, std::vector<std::vector<float>>& stems,
                std::int64_t frames);
    std::int64_t position() const { return clock.position(); }
    bool hasPending() { return clock.hasPending(); }
    Nanos now() const { return clock.now(); }
    // The sequencer rests after its last step (the held notes are still released).
    void stopSequencer() { engine.stepTimer.stop(); }

    Engine& projectEngine() { return engine; }
    // The names of the samples that play, per wave track ("" for none).
    const std::array<QString, 8>& sampleNames() const { return names; }
    int sampleRate() const { return clock.sampleRate(); }
    // Steps of the song, or of the passes; 0 when the song is empty.
    int ticks(bool song, int passes) const;

private:
    void synthChannels(const float* const* channels, int frames) override;

    PartTracks tracks;
    std::vector<std::bitset<16>> synthStems;
    std::vector<std::vector<float>>* stemTarget = nullptr; // while render() fills stems
    std::int64_t stemFrame = 0;                            // frames of them filled
    Mixer sound;
    SampleClock clock{sound};
    Engine engine{clock, sound};
    std::array<QString, 8> names;
    ModMIDI midi;
    SongPlayer player{engine, midi};
    OfflineRenderer renderer{clock, RenderFrames};
};

} // namespace steploom
