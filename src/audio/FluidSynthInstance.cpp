#include "audio/FluidSynthInstance.h"

#include "system/MidiWord.h"

#include <fluidsynth.h>

#include <algorithm>
#include <mutex>

namespace steploom {

namespace {

thread_local bool onAudioThread = false;
thread_local int synthCores = 1; // see CoresScope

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

FluidSynthInstance::CoresScope::CoresScope(int cores) : saved(synthCores) {
    synthCores = std::clamp(cores, 1, 256);
}

FluidSynthInstance::CoresScope::~CoresScope() { synthCores = saved; }

std::unique_ptr<FluidSynthInstance> FluidSynthInstance::create(const std::string& soundFontPath,
                                                               int sampleRate) {
    installLogFilter();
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
    fluid_synth_write_float(synth, frames, left, 0, 1, right, 0, 1);
}

} // namespace steploom
