/*
 * Per-track kit, synth and wave settings kept as plain arrays and atomic words, with each setter
 * pushing its change to the place the sound comes from: kit changes rewrite the track's set cells
 * in the PatternStore, a synth program goes out as a MIDI program change, and wave volume and
 * frequency go to SoundBuffers. Every accepted change ends in changed(), which marks Modified
 * (except mutes) and tells the listener. The sequencer reads the mute words and programs through
 * atomics.
 */
#include "engine/TrackMixer.h"

#include "system/ThreadRole.h"

#include <cstdio>

namespace steploom {

TrackMixer::TrackMixer(PatternStore& store, MidiOutHandle& midi, SoundBuffers& buffers,
                       TimerService& timers, EngineVar<std::int16_t>& modified)
    : store(store), midi(midi), buffers(buffers), timers(timers), modified(modified) {
    // The synthProg atomics start at zero from their `{}` initializer, so they are seeded with the
    // default programs here.
    for (int t = 0; t < Tracks; ++t)
        synthProg[t].store(DefaultSynthPrograms[t], std::memory_order_relaxed);
}

void TrackMixer::changed(bool markModified) {
    // -1 in the shared word means modified; setMute passes false, so muting alone never marks the
    // project.
    if (markModified)
        modified.store(-1);
    if (listener)
        listener->trackSettingChanged();
}

void TrackMixer::rewriteKitTrack(int t) {
    const int inst = kitInst[t];
    const int vol = kitVol[t];
    // Only cells that are set are rewritten; each gets both the current instrument and volume, so
    // the setters must update kitInst or kitVol before calling this.
    for (int row = 0; row < Rows; ++row) {
        KitCell& c = store.KitCells[row][t];
        if (IsSet(c))
            MakeKitCell(c, inst, vol);
    }
}

bool TrackMixer::setKitInstrument(int t, int instrument) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t) || instrument < KitInstrumentMin || instrument > KitInstrumentMax)
        return false;
    // An unchanged value returns true without rewriting all rows or marking Modified.
    if (kitInst[t] != instrument) {
        kitInst[t] = instrument;
        rewriteKitTrack(t);
        changed(true);
    }
    return true;
}

bool TrackMixer::setKitVolume(int t, int volume) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t) || volume < 0 || volume > VolumeMax)
        return false;
    if (kitVol[t] != volume) {
        kitVol[t] = volume;
        rewriteKitTrack(t);
        changed(true);
    }
    return true;
}

bool TrackMixer::setSynthProgram(int t, int program) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t) || program < 0 || program > 127)
        return false;
    // The program change goes out, stamped with the timer service's clock, only when the program
    // actually differs.
    if (synthProg[t].load(std::memory_order_relaxed) != program) {
        synthProg[t].store(program, std::memory_order_relaxed);
        midi.send(ProgramChangeWord(t, program), timers.stamp());
        changed(true);
    }
    return true;
}

bool TrackMixer::setSynthVolume(int t, int volume) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t) || volume < 0 || volume > VolumeMax)
        return false;
    if (synthVol[t] != volume) {
        synthVol[t] = volume;
        CellEdit edit;
        // Only set cells are rewritten, with the new volume shifted to bit 16 and up.
        for (int row = 0; row < Rows; ++row) {
            SynthCell& c = store.SynthCells[row][t];
            if (IsSet(c))
                storeWord(c.noteOn, (volume << 16) + loadWord(c.noteOff) + 16);
        }
        changed(true);
    }
    return true;
}

bool TrackMixer::setWaveVolume(int t, int volume) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t) || volume < 0 || volume > WaveVolumeMax)
        return false;
    if (waveVol[t] != volume) {
        waveVol[t] = volume;
        // Maps 0..100 linearly onto -6000..0: 100 gives 0, 50 gives -3000, 0 gives -6000.
        buffers.setVolume(t, volume * 60 - 6000);
        changed(true);
    }
    return true;
}

bool TrackMixer::setWaveFrequency(int t, int frequency) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t) || frequency < FrequencyMin || frequency > FrequencyMax)
        return false;
    if (waveFreq[t] != frequency) {
        waveFreq[t] = frequency;
        // The setting is kept in units of 10 Hz: the default 2205 reaches the buffer as 22050.
        buffers.setFrequency(t, frequency * 10);
        changed(true);
    }
    return true;
}

bool TrackMixer::setMute(MuteKind kind, int t, bool on) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t))
        return false;
    // Unlike the other setters, a mute is stored and reported even when unchanged.
    const std::int16_t flag = on ? -1 : 0;
    switch (kind) {
    case MuteKind::Kit:
        kitMute[t].store(flag, std::memory_order_relaxed);
        break;
    case MuteKind::Synth:
        synthMute[t].store(flag, std::memory_order_relaxed);
        break;
    case MuteKind::Wave:
        waveMute[t].store(flag, std::memory_order_relaxed);
        // Muting or unmuting cuts the sample that is sounding.
        buffers.stop(t, timers.stamp());
        break;
    }
    changed(false);
    return true;
}

std::int16_t TrackMixer::muteFlag(MuteKind kind, int t) const {
    // A bad track reads as audible (0) instead of tripping the getters' assert.
    if (!validTrack(t))
        return 0;
    switch (kind) {
    case MuteKind::Kit:
        return kitMute[t].load(std::memory_order_relaxed);
    case MuteKind::Synth:
        return synthMute[t].load(std::memory_order_relaxed);
    case MuteKind::Wave:
        return waveMute[t].load(std::memory_order_relaxed);
    }
    return 0;
}

bool TrackMixer::muted(MuteKind kind, int t) const { return muteFlag(kind, t) != 0; }

void TrackMixer::setWaveControlsEnabled(int t, bool on) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!validTrack(t))
        return;
    // Only the listener is told; enabling controls is not a project change.
    waveEnabled[t] = on;
    if (listener)
        listener->trackSettingChanged();
}

void TrackMixer::resetDefaults() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    for (int t = 0; t < Tracks; ++t) {
        // Each setter skips values already at default, so only differing tracks are rewritten or
        // sent program changes; each change also notifies the listener.
        setKitInstrument(t, DefaultKitInstruments[t]);
        setKitVolume(t, DefaultVolume);
        setSynthProgram(t, DefaultSynthPrograms[t]);
        setSynthVolume(t, DefaultVolume);
        setWaveVolume(t, DefaultVolume);
        setWaveFrequency(t, DefaultFrequency);
        // Mutes are cleared directly, so no wave buffer is stopped and Modified is not touched by
        // them.
        kitMute[t].store(0, std::memory_order_relaxed);
        synthMute[t].store(0, std::memory_order_relaxed);
        waveMute[t].store(0, std::memory_order_relaxed);
    }
    if (listener)
        listener->trackSettingChanged();
}

std::string TrackMixer::VolumeLabel(int v) {
    char s[16];
    // Zero-padded to three digits: 90 gives "090".
    std::snprintf(s, sizeof s, "%03d", v);
    return s;
}

std::string TrackMixer::FrequencyLabel(int f) {
    char s[24];
    // The stored value times ten, padded to five digits: 100 gives "01000 Hz".
    std::snprintf(s, sizeof s, "%05d Hz", f * 10);
    return s;
}

std::string TrackMixer::WaveVolumeLabel(int v) { return std::to_string(v); }

} // namespace steploom
