/*
 * Chooses, loads and plays the piano window's background music, and keeps its play and stop
 * buttons in step. openMusicFile creates the MIDI synth on first use, asks for a file and hands it
 * to playChosenFile. playChosenFile stops what plays and sorts the file by its lower-cased
 * extension: MP3 and WAV stay in MusicFile, anything else clears MusicFile and is read as a MIDI
 * song. PlayMIDI and StopMIDI branch on whether MusicFile is empty, so it must be set before they
 * run.
 */
#include "piano/MusicPlayer.h"

#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/ProjectIdentity.h"
#include "files/SampleDecoder.h"
#include "files/ShowFileDialog.h"
#include "piano/MidiSongReader.h"
#include "audio/MidiSongVoice.h"
#include "audio/Mp3Decoder.h"
#include "audio/MusicSound.h"
#include "audio/PcmMusicVoice.h"
#include "system/ThreadRole.h"

#include <QString>

namespace steploom {

MusicPlayer::MusicPlayer(Mixer* engine, Prompts& prompts, std::string soundFontPath,
                         std::function<int()> volumeValue)
    : engine(engine), prompts(prompts), soundFont(std::move(soundFontPath)),
      volumeValue(std::move(volumeValue)) {}

MusicPlayer::~MusicPlayer() {
    // The engine frees a voice it still holds (and with it the last use of the synth).
    if (engine != nullptr) engine->setMusic(Mixer::MusicBackground, nullptr);
}

void MusicPlayer::warn(const std::string& text) {
    prompts.message(text, ProjectIdentity::AppTitle, PromptIcon::Warning);
}

// Both states are stored before the single notification, so the window always reads a matching
// pair.
void MusicPlayer::setButtons(bool play, bool stop) {
    playOn = play;
    stopOn = stop;
    if (changed) changed();
}

// Tests the lower-cased MusicFile, so "Song.MP3" matches ".mp3". The size check comes first
// because size() - suffix.size() would wrap for a name shorter than the suffix.
bool MusicPlayer::endsWith(const std::string& suffix) const {
    return MusicFile.size() >= suffix.size() &&
           MusicFile.compare(MusicFile.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The synth is created once and then reused. With no engine or no SoundFont path it stays null,
// and every call then warns again and returns false.
bool MusicPlayer::InitDirectMusic() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!synth && engine != nullptr && !soundFont.empty())
        synth = FluidSynthInstance::create(soundFont, engine->sampleRate());
    DirectMusicReady = synth != nullptr;
    if (!DirectMusicReady) warn("Could not initialize DirectMusic ");
    return DirectMusicReady;
}

void MusicPlayer::openMusicFile() {
    // MP3 and WAV files also need the synth here: when it cannot be created, no dialog opens.
    if (!DirectMusicReady && !InitDirectMusic()) return;
    const FileDialogResult chosen = ShowFileDialog(prompts, FileDialogKind::BackgroundMusic);
    // A cancelled dialog or a missing file returns before StopMIDI, so the current music keeps
    // playing.
    if (!chosen.ok || !FileExists(QString::fromStdString(chosen.path))) return;
    playChosenFile(chosen.path);
}

void MusicPlayer::playChosenFile(const std::string& path) {
    // Stops while MusicFile still names the previous file. An MP3 or WAV therefore stops
    // unconditionally, and a MIDI song stops only while the stop button is enabled.
    StopMIDI();
    MusicFile = QString::fromStdString(path).toLower().toStdString();
    musicPath = path;
    // Anything not ending in .mp3 or .wav is taken as MIDI. "Song.MID" gives MusicFile "song.mid",
    // which is cleared so PlayMIDI takes the MIDI branch, and LoadMIDI reads the original-case
    // path.
    if (!endsWith(".mp3") && !endsWith(".wav")) {
        MusicFile.clear();
        LoadMIDI(path);
    }
    PlayMIDI();
}

void MusicPlayer::LoadMIDI(const std::string& filename) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!DirectMusicReady) return;
    // The old song is dropped before reading, so a failed read leaves no song loaded and PlayMIDI
    // then sends nothing.
    segment.reset();
    auto song = std::make_shared<MidiSong>();
    if (!MidiSongReader::readFile(filename, *song)) {
        warn("Could not load MIDI file!");
        tip.clear();
    } else {
        segment = std::move(song);
        tip = filename;
    }
    // The window is told on failure too, since the tooltip was cleared.
    if (changed) changed();
}

void MusicPlayer::PlayMIDI() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // The buttons switch to playing before the close-all hook and the decoding run, so an early
    // return below leaves them that way.
    if (!MusicFile.empty()) {
        setButtons(false, true);
        if (closeAllHook && !closeAllHook()) return;
        closeMp3();
        if (engine == nullptr) return;
        if (endsWith(".mp3")) {
            MusicSound sound;
            if (!Mp3Decoder::decodeFile(musicPath, sound))
                return; // the MP3 could not be opened: nothing plays, no message
            mp3Open = true;
            engine->setMusic(Mixer::MusicBackground,
                             std::make_unique<PcmMusicVoice>(std::move(sound), false));
        } else if (endsWith(".wav")) {
            PcmSound pcm;
            if (!SampleDecoder::decodeFile(QString::fromStdString(musicPath), pcm).ok())
                return; // a WAV file that cannot be played stays silent
            MusicSound sound = MusicSound::fromPcm16(pcm.data.data(), pcm.data.size(), pcm.channels,
                                                     pcm.sampleRate);
            if (sound.stereo.empty()) return;
            engine->setMusic(Mixer::MusicBackground,
                             std::make_unique<PcmMusicVoice>(std::move(sound), true));
        }
        return;
    }
    if (!DirectMusicReady) return;
    setButtons(false, true);
    setMasterVolume(volumeValue ? volumeValue() : 0);
    // Playing with no segment loaded fails, and the failure is ignored.
    if (segment && engine != nullptr)
        engine->setMusic(Mixer::MusicBackground,
                         std::make_unique<MidiSongVoice>(synth, segment, Repeats));
}

void MusicPlayer::StopMIDI() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!MusicFile.empty()) {
        if (engine != nullptr) engine->setMusic(Mixer::MusicBackground, nullptr);
        setButtons(true, false);
        return;
    }
    if (!stopOn) return;
    if (engine != nullptr) engine->setMusic(Mixer::MusicBackground, nullptr);
    setButtons(true, false);
}

void MusicPlayer::closeMp3() {
    if (!mp3Open) return;
    mp3Open = false;
    if (engine != nullptr) engine->setMusic(Mixer::MusicBackground, nullptr);
}

void MusicPlayer::setMasterVolume(int hundredthsDb) {
    if (engine != nullptr) engine->setMusicVolume(hundredthsDb);
}

} // namespace steploom
