// Sound buffers for the headless commands that only read and write projects: a sample loads
// (so its slot keeps its name and path), nothing ever sounds. Main thread.
#pragma once

#include "audio/SoundBuffers.h"

#include <array>

namespace steploom {

class SilentSoundBuffers final : public SoundBuffers {
public:
    bool load(int slot, const PcmSound&) override {
        if (slot < 0 || slot >= Slots) return false;
        loaded[static_cast<std::size_t>(slot)] = true;
        return true;
    }
    void release(int slot) override {
        if (slot >= 0 && slot < Slots) loaded[static_cast<std::size_t>(slot)] = false;
    }
    bool hasBuffer(int slot) const override {
        return slot >= 0 && slot < Slots && loaded[static_cast<std::size_t>(slot)];
    }
    void stop(int, Nanos) override {}
    void rewind(int, Nanos) override {}
    void play(int, Nanos) override {}
    void setVolume(int, int) override {}
    void setFrequency(int, int) override {}

private:
    std::array<bool, Slots> loaded{};
};

} // namespace steploom
