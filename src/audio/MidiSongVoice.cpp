/*
 * Plays a MidiSong on its own synth in 64-frame blocks. mix() pulls each block from renderBlock(),
 * which first applies every event due before the block's middle, running through the song once per
 * pass, and then renders the synth. After the last pass's messages it keeps rendering until the
 * tail is used up. prepare() sets the rate scaling and tail length before the first mix().
 */
#include "audio/MidiSongVoice.h"

#include "system/MidiWord.h"

#include <algorithm>
#include <cmath>

namespace steploom {

namespace {
// After the last pass the synth's release and reverb tails sound for this long.
constexpr int TailSeconds = 3;
} // namespace

void MidiSongVoice::prepare(int sampleRate) {
    // At 48000 Hz, for example, the scale is 48000 / 44100, about 1.088.
    frameScale = static_cast<double>(sampleRate) / MidiSong::Rate;
    tailFrames = static_cast<std::int64_t>(TailSeconds) * sampleRate;
}

MidiSongVoice::MidiSongVoice(std::shared_ptr<FluidSynthInstance> synth,
                             std::shared_ptr<const MidiSong> song, int repeats)
    : synth(std::move(synth)), song(std::move(song)),
      // A song without length cannot be repeated: it plays once.
      passes(this->song->lengthFrames < 1.0 ? 1 : 1 + std::max(0, repeats)) {}

float MidiSongVoice::gainOf(int hundredthsDb) {
    const int v = std::clamp(hundredthsDb, -20000, 2000);
    // 10^(v / 2000): 0 gives 1.0, -2000 gives 0.1, 2000 gives 10.
    return static_cast<float>(std::pow(10.0, v / 2000.0));
}

std::int64_t MidiSongVoice::frameOf(std::size_t index, int p) const {
    // The pass offset is added in song frames before one scaling and one rounding, so pass p
    // starts at round(p × length × scale) with no error carried from pass to pass.
    return std::llround((static_cast<double>(p) * song->lengthFrames + song->events[index].frame) *
                        frameScale);
}

void MidiSongVoice::renderBlock() {
    if (!started) {
        // The synth may have played another song: every channel starts afresh.
        synth->reset();
        for (int ch = 0; ch < 16; ++ch) {
            // reset all controllers, program 0
            synth->apply(MidiWord::pack(MidiWord::channelStatus(MidiWord::ControlChange, ch), 121));
            synth->apply(MidiWord::pack(MidiWord::channelStatus(MidiWord::ProgramChange, ch)));
        }
        started = true;
    }
    // Events before the block's midpoint are applied before it renders, later ones wait for the
    // next block. With blockStart 128 and limit 160, an event at 159 sounds from 128, one at 160
    // from 192.
    const std::int64_t limit = blockStart + BlockFrames / 2;
    while (!eventsDone) {
        if (next >= song->events.size()) {
            // Either no pass is left, or the next pass starts at or after this block's midpoint;
            // the pass change is then tried again in a later block.
            if (pass + 1 >= passes ||
                std::llround(static_cast<double>(pass + 1) * song->lengthFrames * frameScale) >=
                    limit) {
                if (pass + 1 >= passes) {
                    eventsDone = true;
                    tailLeft = tailFrames;
                }
                break;
            }
            ++pass;
            next = 0;
            continue;
        }
        if (frameOf(next, pass) >= limit) break;
        synth->apply(song->events[next].word);
        ++next;
    }
    synth->renderInto(left.data(), right.data(), BlockFrames);
    if (eventsDone) {
        // The tail is counted down in whole blocks.
        tailLeft -= BlockFrames;
        if (tailLeft <= 0) done = true;
    }
}

void MidiSongVoice::mix(float* out, int frames, int hundredthsDb) {
    const float gain = gainOf(hundredthsDb);
    int i = 0;
    while (i < frames && !done) {
        // blockPos starts at BlockFrames, so the first call renders a block at once.
        if (blockPos == BlockFrames) {
            renderBlock();
            blockPos = 0;
        }
        const int n = std::min(frames - i, BlockFrames - blockPos);
        for (int j = 0; j < n; ++j) {
            out[2 * (i + j)] += gain * left[blockPos + j];
            out[2 * (i + j) + 1] += gain * right[blockPos + j];
        }
        blockPos += n;
        i += n;
        // blockStart moves on only once a block is used up, so renderBlock() always sees the first
        // frame of the block it fills.
        if (blockPos == BlockFrames) blockStart += BlockFrames;
    }
}

} // namespace steploom
