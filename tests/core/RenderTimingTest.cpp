// Timing of the rendered sound: the real sequencer (Engine, Transport's StepTick, the note
// releases) drives the audio engine on the virtual clock, rendered into memory with several
// output buffer sizes, and the onsets found in the sound are compared with the steps' ideal
// times (tick k at k x the rounded step period), at the offline rate and at the rates sound
// servers run at.
#include "engine/Engine.h"
#include "audio/Mixer.h"
#include "audio/FrameTime.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include "OnsetSearch.h"
#include "SoundAlone.h"
#include "midi/SynthMidiOut.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using namespace steploom;
using steploom::test::Channel;
using steploom::test::Onset;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
constexpr int Steps = 64;
constexpr int Track = 2;
constexpr int KitInstrument = 38; // acoustic snare
constexpr int SynthNote = 60;

enum class Part { Kit, Synth, Wave };

const char* nameOf(Part p) {
    switch (p) {
    case Part::Kit:
        return "kit";
    case Part::Synth:
        return "synth";
    case Part::Wave:
        return "wave";
    }
    return "";
}

bool haveSoundFont() { return std::filesystem::exists(SoundFont); }

// A click: full scale on its first frame, dying away within 64 frames; silence otherwise.
PcmSound click() {
    // Recorded at 44100 Hz whatever the output's rate: the engine resamples it.
    PcmSound s;
    s.channels = 1;
    s.bitsPerSample = 16;
    s.sampleRate = Mixer::SampleRate;
    for (int i = 0; i < 64; ++i) {
        const auto v = static_cast<std::int16_t>(30000 * std::pow(0.9, i) * (i % 2 ? -1 : 1));
        s.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
        s.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    return s;
}

int stepMsOf(int tempo) { return RoundMs(60000.0 / tempo / 4.0); }

// Plays a pattern with the part set on every step for `Steps` steps and returns the mix.
std::vector<float> renderPattern(Part part, int tempo, int bufferFrames, int rate) {
    Mixer audio;
    SampleClock timers(audio);
    EXPECT_TRUE(timers.setSampleRate(rate));
    if (part != Part::Wave) {
        EXPECT_TRUE(audio.loadSoundFont(SoundFont));
    }
    Engine engine(timers, audio);
    engine.MidiOut.attach(openSynthOut(audio));
    EXPECT_TRUE(engine.transport.setTempo(tempo));
    if (part == Part::Wave) {
        EXPECT_TRUE(audio.load(Track, click()));
    }
    for (int row = 0; row < StepsPerPattern; ++row) {
        switch (part) {
        case Part::Kit:
            MakeKitCell(engine.store.KitCells[row][Track], KitInstrument, 100);
            break;
        case Part::Synth:
            MakeSynthCell(engine.store.SynthCells[row][Track], Track, SynthNote, 100);
            storeWord(engine.store.SynthCells[row][Track].length, 0.5f);
            break;
        case Part::Wave:
            storeWord<WaveCell>(engine.store.WaveTriggers[row][Track], -1);
            break;
        }
    }
    OfflineRenderer renderer(timers, bufferFrames);
    engine.transport.play();
    const std::int64_t frames =
        framesIn((Steps + 1) * static_cast<Nanos>(stepMsOf(tempo)) * NanosPerMs, rate);
    std::vector<float> out = renderer.render(frames);
    engine.transport.stop();
    return out;
}

// The first 256 frames (left channel) of one note sounding alone from frame 0.
std::vector<float> templateOf(Part part, int rate) {
    if (part == Part::Kit)
        return test::soundAlone(SoundFont,
                                {static_cast<std::uint32_t>(KitNoteOnWord(KitInstrument, 100)),
                                 static_cast<std::uint32_t>(KitNoteOffWord(KitInstrument))},
                                256, rate);
    return test::soundAlone(
        SoundFont,
        {ProgramChangeWord(Track, TrackMixer::DefaultSynthPrograms[Track]),
         static_cast<std::uint32_t>(SynthNoteOnWord(Track, SynthNote, 100))},
        256, rate);
}

struct Case {
    Part part;
    int tempo;
    int rate = Mixer::SampleRate;
};

class RenderTiming : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(RenderTiming, EveryStepSoundsOnTimeForEveryBufferSize) {
    const Case c = GetParam();
    if (c.part != Part::Wave && !haveSoundFont())
        FAIL() << "no SoundFont at " << SoundFont
               << ": install the Debian package timgm6mb-soundfont";
    const std::vector<float> tmpl =
        c.part == Part::Wave ? std::vector<float>{} : templateOf(c.part, c.rate);
    const double FramesPerMs = c.rate / 1000.0;
    const int stepMs = stepMsOf(c.tempo);
    // The synth starts notes on 64-frame block boundaries (half a block = 0.73 ms); a sample
    // starts on its own frame.
    const double toleranceMs = c.part == Part::Wave ? 1.0 / FramesPerMs : 0.75;

    std::vector<float> first;
    for (int bufferFrames : {64, 256, 1000, 1024, 4096}) {
        SCOPED_TRACE(::testing::Message() << nameOf(c.part) << " at tempo " << c.tempo << ", "
                                          << c.rate << " Hz, buffers of " << bufferFrames
                                          << " frames");
        const std::vector<float> mix = renderPattern(c.part, c.tempo, bufferFrames, c.rate);
        double worstMs = 0.0, firstError = 0.0, lastError = 0.0;
        for (int k = 1; k <= Steps; ++k) {
            const double ideal = k * stepMs * FramesPerMs;
            // The click sample sounds over silence; a note may start over the previous one's
            // tail.
            const auto centre = static_cast<std::int64_t>(std::llround(ideal));
            const Onset o = c.part == Part::Wave
                                ? test::firstSound(Channel{mix}, centre - 500, centre + 500)
                                : test::matchOnset(Channel{mix}, tmpl, centre - 200, centre + 200);
            ASSERT_GE(o.frame, 0) << "step " << k << " is silent";
            EXPECT_GT(o.score, 0.9) << "step " << k << " does not sound like the note";
            const double errorMs = (static_cast<double>(o.frame) - ideal) / FramesPerMs;
            EXPECT_LE(std::fabs(errorMs), toleranceMs) << "step " << k;
            worstMs = std::max(worstMs, std::fabs(errorMs));
            if (k == 1)
                firstError = errorMs;
            lastError = errorMs;
        }
        // No drift: the last step is as close to its time as the first (within one block).
        EXPECT_LE(std::fabs(lastError - firstError), 64 / FramesPerMs);
        RecordProperty(std::string(nameOf(c.part)) + "_" + std::to_string(c.tempo) + "_" +
                           std::to_string(c.rate) + "_" + std::to_string(bufferFrames) +
                           "_max_error_us",
                       static_cast<int>(std::lround(worstMs * 1000)));
        std::printf("[ onsets ] %s tempo %d at %d Hz buffer %d: max error %.3f ms\n",
                    nameOf(c.part), c.tempo, c.rate, bufferFrames, worstMs);
        // The buffer size changes nothing in the sound.
        if (first.empty())
            first = mix;
        else
            EXPECT_TRUE(mix == first) << "the mix differs from the one rendered with 64 frames";
    }
}

INSTANTIATE_TEST_SUITE_P(Parts, RenderTiming,
                         ::testing::Values(Case{Part::Kit, 240}, Case{Part::Kit, 40},
                                           Case{Part::Synth, 240}, Case{Part::Synth, 40},
                                           Case{Part::Wave, 240}, Case{Part::Wave, 40},
                                           Case{Part::Kit, 240, 48000},
                                           Case{Part::Synth, 240, 48000},
                                           Case{Part::Wave, 240, 48000},
                                           Case{Part::Kit, 240, 96000},
                                           Case{Part::Wave, 240, 96000}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name = std::string(nameOf(info.param.part)) + "Tempo" +
                                                std::to_string(info.param.tempo);
                             if (info.param.rate != Mixer::SampleRate)
                                 name += "At" + std::to_string(info.param.rate);
                             return name;
                         });
