// The piano window's background music: a MIDI file on a synth of its own (loaded with LoadMIDI,
// repeated 10000 times, at a master volume in hundredths of a decibel), an MP3 file decoded
// into memory and played once, or a WAV file looped; MP3 and WAV play as the engine's
// background music channel. Holds the window values MusicFile and DirectMusicReady and the
// state of the play and stop buttons (the window shows them; `changed` tells it).
//
// The MIDI-file synth is a second FluidSynth instance on the engine's SoundFont, created with
// the first file opened (InitDirectMusic) and kept for the player's life; a SoundFont cannot
// be shared between two FluidSynth synths, so it is loaded a second time, here on the UI
// thread. MIDI files are read by MidiSongReader; a file it refuses is not loaded.
//
// MusicFile is the lower-cased path, as the window's rules test it; the file itself is opened
// by its real path (file names are case-sensitive here).
//
// UI thread only.
#pragma once

#include "audio/Mixer.h"
#include "audio/FluidSynthInstance.h"
#include "audio/MidiSong.h"
#include "system/Prompts.h"

#include <functional>
#include <memory>
#include <string>

namespace steploom {

class MusicPlayer {
public:
    static constexpr int Repeats = 10000;
    static constexpr const char* PlayToolTip = "Play MIDI file";

    // engine may be null (nothing can play: InitDirectMusic fails). volumeValue gives the
    // volume bar's value (hundredths of a decibel, -5000..5000).
    MusicPlayer(Mixer* engine, Prompts& prompts, std::string soundFontPath,
                std::function<int()> volumeValue);
    ~MusicPlayer();
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // The buttons changed (enabled state or tooltip).
    std::function<void()> changed;
    // What "close all" closes besides the MP3 (the capture); false when that failed.
    std::function<bool()> closeAllHook;

    // btnLoadMIDI: asks for a file (kind BackgroundMusic) and plays it.
    void openMusicFile();
    // Steps after the dialog: stop, take the file, load and play it.
    void playChosenFile(const std::string& path);

    bool InitDirectMusic();
    void LoadMIDI(const std::string& filename);
    void PlayMIDI();
    void StopMIDI();

    // What a capture's "close all" does here: an open MP3 stops and closes.
    void closeMp3();
    // The volume bar goes to the MIDI-file player's master volume (else to the speakers).
    bool masterVolumeApplies() const { return MusicFile.empty() && DirectMusicReady; }
    void setMasterVolume(int hundredthsDb);

    std::string MusicFile;
    bool DirectMusicReady = false;

    bool playEnabled() const { return playOn; }
    bool stopEnabled() const { return stopOn; }
    const std::string& playToolTip() const { return tip; }
    // Whether a MIDI file is loaded.
    bool segmentLoaded() const { return segment != nullptr; }

private:
    void setButtons(bool play, bool stop);
    void warn(const std::string& text);
    bool endsWith(const std::string& suffix) const;

    Mixer* engine;
    Prompts& prompts;
    const std::string soundFont;
    std::function<int()> volumeValue;
    std::shared_ptr<FluidSynthInstance> synth;
    std::shared_ptr<const MidiSong> segment;
    std::string musicPath; // the real path of MusicFile
    bool mp3Open = false;
    bool playOn = false;
    bool stopOn = false;
    std::string tip = PlayToolTip;
};

} // namespace steploom
