#include "audio/FluidSynthInstance.h"

#include "system/MidiWord.h"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <mutex>

namespace steploom {

namespace {

thread_local bool onAudioThread = false;
thread_local int synthCores = 1;           // see OfflineScope
thread_local bool synthChannelOutputs = false;

// FluidSynth prints warnings from inside its calls (a program with no preset, for example).
// The audio thread must not print, so its messages are dropped; other threads keep them.
void filteredLog(int level, const char* message, void* data) {
    if (onAudioThread || level == FLUID_DBG)
        return;
    fluid_default_log_function(level, message, data);
}

void installLogFilter() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
            fluid_set_log_function(level, filteredLog, nullptr);
    });
}

} // namespace

FluidSynthInstance::AudioThreadScope::AudioThreadScope() : saved(onAudioThread) {
    onAudioThread = true;
}

FluidSynthInstance::AudioThreadScope::~AudioThreadScope() { onAudioThread = saved; }

FluidSynthInstance::OfflineScope::OfflineScope(int cores, bool channelOutputs)
    : savedCores(synthCores), savedChannels(synthChannelOutputs) {
    synthCores = std::clamp(cores, 1, 256);
    synthChannelOutputs = channelOutputs;
}

FluidSynthInstance::OfflineScope::~OfflineScope() {
    synthCores = savedCores;
    synthChannelOutputs = savedChannels;
}

std::unique_ptr<FluidSynthInstance> FluidSynthInstance::create(const std::string& soundFontPath,
                                                               int sampleRate) {
    installLogFilter();
    // FluidSynth's set-up of a synth and its SoundFont shares state inside the library:
    // synths made on several threads at once (an export beside the program's own loader, or
    // several exports) are made one at a time.
    static std::mutex creating;
    const std::lock_guard lock(creating);
    std::unique_ptr<FluidSynthInstance> self(new FluidSynthInstance);
    self->settings = new_fluid_settings();
    if (self->settings == nullptr)
        return nullptr;
    fluid_settings_setnum(self->settings, "synth.sample-rate", sampleRate);
    fluid_settings_setint(self->settings, "synth.threadsafe-api", 0);
    fluid_settings_setint(self->settings, "synth.reverb.active", 1);
    fluid_settings_setint(self->settings, "synth.chorus.active", 1);
    fluid_settings_setnum(self->settings, "synth.gain", Gain);
    fluid_settings_setint(self->settings, "synth.cpu-cores", synthCores);
    fluid_settings_setint(self->settings, "synth.dynamic-sample-loading", 0);
    if (synthChannelOutputs) {
        // MIDI channel c renders into audio group c and effects group c.
        fluid_settings_setint(self->settings, "synth.audio-groups", Channels);
        fluid_settings_setint(self->settings, "synth.audio-channels", Channels);
        fluid_settings_setint(self->settings, "synth.effects-groups", Channels);
        self->channelBuffers.assign(2 * Channels * ChannelFrames, 0.0f);
    }
    self->synth = new_fluid_synth(self->settings);
    if (self->synth == nullptr)
        return nullptr;
    if (soundFontPath.empty() || fluid_synth_sfload(self->synth, soundFontPath.c_str(), 1) < 0)
        return nullptr;
    return self;
}

FluidSynthInstance::~FluidSynthInstance() {
    if (synth != nullptr)
        delete_fluid_synth(synth);
    if (settings != nullptr)
        delete_fluid_settings(settings);
}

void FluidSynthInstance::apply(std::uint32_t word) {
    const int channel = MidiWord::channel(word);
    const int d1 = MidiWord::data1(word);
    const int d2 = MidiWord::data2(word);
    switch (MidiWord::kind(word)) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, d1);
        break;
    case 0x90:
        if (d2 == 0)
            fluid_synth_noteoff(synth, channel, d1);
        else
            fluid_synth_noteon(synth, channel, d1, d2);
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, d1, d2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, d1, d2);
        break;
    case 0xC0:
        fluid_synth_program_change(synth, channel, d1);
        break;
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, d1);
        break;
    case 0xE0:
        fluid_synth_pitch_bend(synth, channel, d1 | (d2 << 7));
        break;
    default: // data bytes without status, system messages: not channel messages
        break;
    }
}

void FluidSynthInstance::reset() {
    for (int channel = 0; channel < 16; ++channel) {
        fluid_synth_all_notes_off(synth, channel);
        fluid_synth_all_sounds_off(synth, channel);
    }
}

void FluidSynthInstance::renderInto(float* left, float* right, int frames) {
    if (channelBuffers.empty()) {
        fluid_synth_write_float(synth, frames, left, 0, 1, right, 0, 1);
        return;
    }
    std::array<float*, 2 * Channels> out{};
    // Per effects group: reverb left, right, then chorus left, right; each mixed into its own
    // channel's pair.
    std::array<float*, 4 * Channels> fx{};
    for (int i = 0; i < 2 * Channels; ++i)
        out[i] = &channelBuffers[i * ChannelFrames];
    for (int c = 0; c < Channels; ++c) {
        fx[4 * c] = fx[4 * c + 2] = out[2 * c];
        fx[4 * c + 1] = fx[4 * c + 3] = out[2 * c + 1];
    }
    for (int done = 0; done < frames;) {
        const int n = std::min(frames - done, ChannelFrames);
        for (float* buffer : out)
            std::fill_n(buffer, n, 0.0f);
        fluid_synth_process(synth, n, static_cast<int>(fx.size()), fx.data(),
                            static_cast<int>(out.size()), out.data());
        for (int i = 0; i < n; ++i) {
            float l = 0.0f, r = 0.0f;
            for (int c = 0; c < Channels; ++c) {
                l += out[2 * c][i];
                r += out[2 * c + 1][i];
            }
            left[done + i] = l;
            right[done + i] = r;
        }
        done += n;
    }
}

} // namespace steploom
