/*
 * Builds one part of an offline render: an engine of its own whose mixer limiter is off, whose
 * synth hears only the words PartTracks lets through, and whose mixer releases the wave tracks the
 * part does not sound. start() attaches that filtered synth output, launches the song or the
 * pattern passes on the sample clock, and reports the lead-in and music end in frames. render()
 * then pulls frames through the offline renderer; the stems overload also lets the mixer's channel
 * tap, synthChannels, add each synth channel into the stem buffers at the running stemFrame
 * offset.
 */
#include "song/ExportPart.h"

#include "audio/FluidSynthInstance.h"
#include "audio/FrameTime.h"
#include "engine/cTimer.h"
#include "midi/SynthMidiOut.h"
#include "system/MidiWord.h"


namespace steploom {

namespace {

// Ends pattern playback after the pass that is running: armed just before the pass's last
// step, as a single-pass start would have set it.
void endAfterThisPass(void* context, TimerId, std::uint64_t) {
    // Called by the sample clock with the EngineVars pointer that start() registered; the timer id
    // and the last argument are unused.
    static_cast<EngineVars*>(context)->PlayOnce.store(-1);
}

// The part's synth output: passes the part's notes and every other word.
class PartMidiOut final : public MidiOut {
public:
    PartMidiOut(std::unique_ptr<MidiOut> synth, const PartTracks& tracks)
        : synth(std::move(synth)), tracks(tracks) {}
    void shortMsg(std::uint32_t word, Nanos when) override {
        // Only PartTracks::plays filters; reset() always passes through to the synth.
        if (tracks.plays(word)) synth->shortMsg(word, when);
    }
    void reset(Nanos when) override { synth->reset(when); }

private:
    std::unique_ptr<MidiOut> synth;
    const PartTracks tracks;
};

} // namespace

bool PartTracks::plays(std::uint32_t word) const {
    const int kind = MidiWord::kind(word);
    // Kinds 0x80, 0x90 and 0xA0 are note-off, note-on and polyphonic aftertouch; a part without
    // notes drops only these, so controllers and program changes still reach its synth.
    return notes || (kind != 0x80 && kind != 0x90 && kind != 0xA0);
}

ExportPart::ExportPart(int sampleRate, const PartTracks& tracks) : tracks(tracks) {
    clock.setSampleRate(sampleRate);
    // The mix is limited by AudioExport after summing, and stems must stay unlimited to add up to
    // it.
    sound.setLimited(false);
}

ExportPart::~ExportPart() = default;

bool ExportPart::load(ProjectLoader& loader, std::string& error) {
    if (!loader.load(engine, names, error)) return false;
    // Run after the load, so the samples the load brought in are released for the wave tracks this
    // part leaves silent.
    setTracks(tracks);
    return true;
}

void ExportPart::setTracks(const PartTracks& next) {
    tracks = next;
    // The other parts' wave tracks are silent here.
    for (int t = 0; t < Tracks; ++t)
        if (!tracks.waves[t]) sound.release(t);
}

std::vector<int> ExportPart::playedPatterns(bool song, int pattern) const {
    if (!song) return {pattern};
    std::vector<int> patterns;
    for (int entry = 0; entry < player.songLength(); ++entry)
        patterns.push_back(player.entryPattern(entry) - 1);
    return patterns;
}

void ExportPart::setSynthStems(std::vector<std::bitset<16>> stems) {
    synthStems = std::move(stems);
    // The tap is registered only when stems are wanted, so a plain render never reaches
    // synthChannels.
    sound.setSynthChannelTap(synthStems.empty() ? nullptr : this);
}

bool ExportPart::loadSoundFont(const std::string& soundFont, int cores) {
    // True with no synth made when there is no SoundFont or the part plays no notes; the
    // OfflineScope lives only for the loadSoundFont call.
    if (soundFont.empty() || !tracks.notes) return true;
    const FluidSynthInstance::OfflineScope offline(cores, !synthStems.empty());
    return sound.loadSoundFont(soundFont);
}

void ExportPart::render(float* interleavedStereo, std::vector<std::vector<float>>& stems,
                        std::int64_t frames) {
    // Zeroed to the chunk's length, because synthChannels only adds into them; stemTarget points
    // at them just for this call.
    stems.resize(synthStems.size());
    for (std::vector<float>& stem : stems)
        stem.assign(static_cast<std::size_t>(2 * frames), 0.0f);
    stemTarget = &stems;
    stemFrame = 0;
    renderer.render(interleavedStereo, frames);
    stemTarget = nullptr;
}

void ExportPart::synthChannels(const float* const* channels, int frames) {
    // The tap may be called for several blocks per render; stemFrame is this block's offset into
    // the stems and advances even without buffers, so later blocks stay aligned: blocks of 1024
    // then 3072 frames write at stereo offsets 0 and 2048.
    if (stemTarget != nullptr && channels != nullptr) {
        for (std::size_t k = 0; k < synthStems.size(); ++k) {
            float* out = (*stemTarget)[k].data() + 2 * stemFrame;
            // channels holds a left and a right buffer per MIDI channel; the kit stem, channel 9
            // alone, reads buffers 18 and 19.
            for (int c = 0; c < FluidSynthInstance::Channels; ++c) {
                if (!synthStems[k][c]) continue;
                const float* left = channels[2 * c];
                const float* right = channels[2 * c + 1];
                for (int i = 0; i < frames; ++i) {
                    out[2 * i] += left[i];
                    out[2 * i + 1] += right[i];
                }
            }
        }
    }
    stemFrame += frames;
}

int ExportPart::ticks(bool song, int passes) const {
    const int steps = engine.vars.PatternLastStep.load() + 1;
    // For example, 16 steps and 3 passes give 48 steps.
    return song ? player.songLength() * steps : passes * steps;
}

std::int64_t ExportPart::start(bool song, int pattern, int passes, std::int64_t& leadIn) {
    engine.MidiOut.attach(std::make_unique<PartMidiOut>(openSynthOut(sound), tracks));
    // The step period in whole milliseconds, as AudioExport uses for its progress estimate.
    const Nanos period = RoundMs(engine.vars.StepMilliseconds.load()) * NanosPerMs;
    const int steps = ticks(song, passes);
    if (song) {
        engine.vars.LoopSong.store(0);
        player.PlaySong(false, 0);
    } else {
        engine.transport.setPlayRangeLength(1);
        engine.setDisplayedPattern(pattern);
        engine.transport.play();
        // Set at the total length in milliseconds minus one: 32 steps of 125 ms give 3999, just
        // before another pass would begin.
        clock.setEvent(static_cast<int>(steps * period / NanosPerMs) - 1, &endAfterThisPass,
                       &engine.vars, 0, false);
    }
    // The first step sounds one period after the start: the silent lead-in is left out.
    const std::int64_t rate = clock.sampleRate();
    // One step period in frames, truncated: 125 ms at 44100 Hz gives 5512.
    leadIn = period * rate / (1000 * NanosPerMs);
    // Includes the silent first period: 32 steps of 125 ms end at 33 × 125 ms of frames.
    return framesIn((steps + 1) * period, rate);
}

} // namespace steploom
