// The eight wave slots' sound buffers, as the sequencers, editors and sample import use them.
//
// stop/rewind/play are timed commands: they take effect at `when` (TimerService::stamp()) plus
// the audio engine's fixed latency, on the exact output frame. Volume and frequency take effect
// at once. Calls for a slot without a buffer do nothing. Any thread may call the timed commands
// and the setters; load/release are for the UI thread.
#pragma once

#include "audio/TimerService.h"

#include <cstdint>
#include <vector>

namespace steploom {

// PCM sound as read from a WAV file's "fmt " and "data" chunks.
struct PcmSound {
    int channels = 1;       // 1 or 2
    int bitsPerSample = 16; // 8 (unsigned) or 16 (signed little-endian)
    int sampleRate = 22050; // the file's own rate; a new buffer plays at it
    std::vector<std::uint8_t> data;
};

class SoundBuffers {
public:
    static constexpr int Slots = 8;
    static constexpr int MinFrequency = 1000;  // Hz; other values are refused
    static constexpr int MaxFrequency = 48000;

    virtual ~SoundBuffers() = default;

    // Creates the slot's buffer (replacing any): full volume, the sound's own rate.
    virtual bool load(int slot, const PcmSound& sound) = 0;
    virtual void release(int slot) = 0;
    virtual bool hasBuffer(int slot) const = 0;

    virtual void stop(int slot, Nanos when) = 0;
    virtual void rewind(int slot, Nanos when) = 0; // play position 0
    virtual void play(int slot, Nanos when) = 0;   // once, not looping

    // Hundredths of a decibel: 0 = full, -6000 quietest used; values are clamped to -10000..0.
    virtual void setVolume(int slot, int hundredthsDb) = 0;
    // Hz, MinFrequency..MaxFrequency; a value outside is ignored.
    virtual void setFrequency(int slot, int hz) = 0;
};

// A fake for tests: records the commands in order.
class RecordingSoundBuffers final : public SoundBuffers {
public:
    enum class Op { Load, Release, Stop, Rewind, Play, Volume, Frequency };
    struct Entry {
        Op op;
        int slot;
        Nanos when; // timed commands
        int value;  // volume or frequency
    };
    std::vector<Entry> log;
    bool loaded[Slots] = {};

    bool load(int slot, const PcmSound&) override {
        if (slot < 0 || slot >= Slots)
            return false;
        loaded[slot] = true;
        log.push_back({Op::Load, slot, 0, 0});
        return true;
    }
    void release(int slot) override {
        if (slot < 0 || slot >= Slots)
            return;
        loaded[slot] = false;
        log.push_back({Op::Release, slot, 0, 0});
    }
    bool hasBuffer(int slot) const override { return slot >= 0 && slot < Slots && loaded[slot]; }
    void stop(int slot, Nanos when) override { timed(Op::Stop, slot, when); }
    void rewind(int slot, Nanos when) override { timed(Op::Rewind, slot, when); }
    void play(int slot, Nanos when) override { timed(Op::Play, slot, when); }
    void setVolume(int slot, int v) override {
        if (hasBuffer(slot))
            log.push_back({Op::Volume, slot, 0, v});
    }
    void setFrequency(int slot, int hz) override {
        if (hasBuffer(slot) && hz >= MinFrequency && hz <= MaxFrequency)
            log.push_back({Op::Frequency, slot, 0, hz});
    }

private:
    void timed(Op op, int slot, Nanos when) {
        if (hasBuffer(slot))
            log.push_back({op, slot, when, 0});
    }
};

} // namespace steploom
