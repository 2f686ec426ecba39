// The piano window's background music rendered offline through the engine and the sample
// clock, the code the sound card's callback runs: a MIDI file repeated on its own synth keeps
// its beats on the bar grid pass after pass, a WAV file loops seamlessly, an MP3 file plays
// once; the MIDI reader's refusals, the player's messages and buttons, and "close all" between
// the music and the capture.
#include "piano/MusicPlayer.h"
#include "FakeAudioInputStream.h"
#include "MidiFileBytes.h"
#include "OnsetSearch.h"
#include "files/FileDialogKind.h"
#include "piano/Capture.h"
#include "piano/MidiSongReader.h"
#include "audio/Mixer.h"
#include "audio/Mp3Decoder.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"
#include "audio/WavWriter.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cmath>
#include <fstream>

using namespace steploom;
using namespace steploom::test;

namespace {

const std::string SoundFont = "/usr/share/sounds/sf2/TimGM6mb.sf2";
const std::string Mp3File = std::string(STEPLOOM_TEST_DATA) + "/media/sine440_22050_mono.mp3";

void writeBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

double peakOf(const std::vector<float>& v, std::size_t from = 0, std::size_t to = SIZE_MAX) {
    double p = 0;
    for (std::size_t i = from; i < std::min(to, v.size()); ++i)
        p = std::max(p, static_cast<double>(std::fabs(v[i])));
    return p;
}

// Rising zero crossings per second of the left channel over [from, to) frames.
double frequencyOf(const std::vector<float>& v, std::size_t from, std::size_t to) {
    int rises = 0;
    for (std::size_t f = from + 1; f < to; ++f)
        if (v[2 * (f - 1)] < 0 && v[2 * f] >= 0) ++rises;
    return rises * 44100.0 / static_cast<double>(to - from);
}

struct MusicRig {
    QTemporaryDir dir;
    Mixer audio;
    SampleClock clock{audio};
    OfflineRenderer renderer{clock, 1000};
    ScriptedPrompts prompts;
    int volume = 0;
    MusicPlayer player{&audio, prompts, SoundFont, [this] { return volume; }};

    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

} // namespace

TEST(MidiSongReader, ReadsTimesAndLengthAlongTheTempoMap) {
    MidiSong song;
    // 483000 us a quarter note: a beat is 21300.3 frames, the two bars 170402.4.
    const auto smf = DrumBars(483000);
    ASSERT_TRUE(MidiSongReader::read(smf.data(), smf.size(), song));
    ASSERT_EQ(song.events.size(), 16u);
    EXPECT_NEAR(song.lengthFrames, 170402.4, 1e-6);
    EXPECT_NEAR(song.events[2].frame, 21300.3, 1e-6);
    EXPECT_EQ(song.events[0].word, 0x99u | 37u << 8 | 120u << 16);
    EXPECT_EQ(song.events[1].word, 0x99u | 37u << 8); // running status kept
    MidiSong wrapped;
    const auto rmi = AsRmi(smf);
    ASSERT_TRUE(MidiSongReader::read(rmi.data(), rmi.size(), wrapped));
    EXPECT_EQ(wrapped.events.size(), song.events.size());

    // What does not hold together is refused whole.
    std::vector<std::vector<std::uint8_t>> bad = {
        {},
        {'M', 'T', 'h', 'd'},
        std::vector<std::uint8_t>(smf.begin(), smf.end() - 3),    // no end of track
        std::vector<std::uint8_t>(smf.begin(), smf.begin() + 30), // chunk cut short
        std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'R', 'M', 'I', 'D'},
        std::vector<std::uint8_t>(100, 0xFF),
    };
    auto noStatus = smf;
    noStatus[30] = 0x40; // the first note-on's status byte becomes a data byte
    bad.push_back(noStatus);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        MidiSong s;
        EXPECT_FALSE(MidiSongReader::read(bad[i].data(), bad[i].size(), s)) << "case " << i;
    }
}

TEST(MusicPlayer, MidiFileRepeatsOnTheBarGridWithoutDrift) {
    MusicRig rig;
    const std::string file = rig.path("Two Bars.MID"); // any letter case
    writeBytes(file, DrumBars(483000));
    rig.prompts.fileAnswers.push_back({file, "Two Bars.MID", true, 0});
    rig.player.openMusicFile();
    ASSERT_TRUE(rig.player.DirectMusicReady);
    EXPECT_TRUE(rig.player.MusicFile.empty());
    EXPECT_EQ(rig.player.playToolTip(), file);
    EXPECT_TRUE(rig.player.stopEnabled());
    EXPECT_FALSE(rig.player.playEnabled());
    EXPECT_TRUE(rig.prompts.shown.empty());
    ASSERT_EQ(rig.prompts.dialogs.size(), 1u);
    EXPECT_EQ(rig.prompts.dialogs[0], FileDialogKind::BackgroundMusic);

    const double beat = 21300.3;
    const int passes = 20, beats = 8 * passes;
    const std::vector<float> mix =
        rig.renderer.render(static_cast<std::int64_t>(beats * beat) + 4410);
    const Channel left{mix};
    const Onset first = firstSound(left, 0, 2000, 1e-3);
    ASSERT_GE(first.frame, 0);
    std::vector<float> tmpl;
    for (int i = 0; i < 400; ++i)
        tmpl.push_back(mix[2 * (first.frame + i)]);
    // Each beat lies where the grid puts it: messages land on the nearest 64-frame synth
    // block, so within 32 frames, and the last pass as well as the first.
    std::int64_t worst = 0;
    for (int k = 0; k < beats; ++k) {
        const auto expected = first.frame + std::llround(k * beat);
        const Onset o = matchOnset(left, tmpl, expected - 2000, expected + 2000);
        ASSERT_GT(o.score, 0.9) << "beat " << k;
        worst = std::max<std::int64_t>(worst, std::abs(o.frame - expected));
    }
    EXPECT_LE(worst, 32);
    std::printf("[ music ] %d beats over %d passes, worst distance from the grid %lld frames\n",
                beats, passes, static_cast<long long>(worst));

    rig.player.StopMIDI();
    EXPECT_TRUE(rig.player.playEnabled());
    EXPECT_FALSE(rig.player.stopEnabled());
    rig.renderer.render(64);
    const std::vector<float> after = rig.renderer.render(44100);
    EXPECT_FALSE(rig.audio.musicPlaying(Mixer::MusicBackground));
    EXPECT_EQ(peakOf(after), 0.0);
}

TEST(MusicPlayer, MasterVolumeScalesTheMidiSynthInHundredthsOfADecibel) {
    MusicRig rig;
    const std::string file = rig.path("beat.rmi");
    writeBytes(file, AsRmi(DrumBars(500000)));
    double peaks[2];
    int i = 0;
    for (int volume : {0, -2000}) {
        MusicRig r;
        r.volume = volume;
        ASSERT_TRUE(r.player.InitDirectMusic());
        r.player.playChosenFile(file);
        peaks[i++] = peakOf(r.renderer.render(22050));
    }
    ASSERT_GT(peaks[0], 0.01);
    EXPECT_NEAR(peaks[1] / peaks[0], 0.1, 0.01); // -20 dB
}

TEST(MusicPlayer, RefusalsShowTheirMessages) {
    {
        ScriptedPrompts prompts;
        MusicPlayer player(nullptr, prompts, "", [] { return 0; });
        player.openMusicFile();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "Could not initialize DirectMusic ");
        EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Warning);
        EXPECT_FALSE(player.DirectMusicReady);
        EXPECT_TRUE(prompts.dialogs.empty()); // no dialog without the player
    }
    MusicRig rig;
    const std::string file = rig.path("broken.mid");
    writeBytes(file, {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k'});
    rig.prompts.fileAnswers.push_back({file, "broken.mid", true, 0});
    rig.player.openMusicFile();
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Could not load MIDI file!");
    EXPECT_EQ(rig.player.playToolTip(), "");
    EXPECT_FALSE(rig.player.segmentLoaded());
    // Play is pressed all the same; with nothing loaded nothing sounds.
    EXPECT_TRUE(rig.player.stopEnabled());
    EXPECT_EQ(peakOf(rig.renderer.render(4410)), 0.0);

    // A file that is missing is ignored after the dialog.
    rig.prompts.fileAnswers.push_back({rig.path("gone.mid"), "gone.mid", true, 0});
    rig.player.openMusicFile();
    EXPECT_EQ(rig.prompts.shown.size(), 1u);
}

TEST(MusicPlayer, WavFileLoopsWithoutAGap) {
    MusicRig rig;
    // 0.1 s of a rising ramp at 22050 Hz, played at 44100 after resampling.
    std::vector<std::int16_t> ramp;
    for (int i = 0; i < 2205; ++i)
        ramp.push_back(static_cast<std::int16_t>(1000 + 10 * i));
    const std::string file = rig.path("Loop.WAV");
    ASSERT_TRUE(WriteMonoWav(file, 22050, ramp));
    rig.player.playChosenFile(file);
    EXPECT_EQ(rig.player.MusicFile, QString::fromStdString(file).toLower().toStdString());
    EXPECT_TRUE(rig.player.stopEnabled());
    const std::vector<float> mix = rig.renderer.render(3 * 4410 + 100);
    // The resampled loop is 4410 frames; every pass repeats the first exactly.
    const std::size_t period = 4410;
    for (std::size_t f = 0; f < 2 * period + 100; ++f)
        ASSERT_EQ(mix[2 * f], mix[2 * (f + period)]) << "frame " << f;
    // The band-limited converter rings a little at the ramp's ends; between them it rises.
    EXPECT_NEAR(mix[2 * 400], (1000 + 10 * 200) / 32768.0, 1e-3);
    EXPECT_GT(mix[2 * (period - 400)], mix[2 * (period - 402)]);
    EXPECT_TRUE(rig.audio.musicPlaying(Mixer::MusicBackground));
    rig.player.StopMIDI();
    rig.renderer.render(10);
    EXPECT_EQ(peakOf(rig.renderer.render(1000)), 0.0);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(MusicPlayer, Mp3FilePlaysOnceAndGarbageStaysSilent) {
    MusicSound sound;
    std::string why;
    ASSERT_TRUE(Mp3Decoder::decodeFile(Mp3File, sound, &why)) << why;
    // Half a second of 440 Hz at 22050 Hz, resampled to 44100 (the decoder adds its delay and
    // padding).
    EXPECT_GE(sound.frames(), 22050u);
    EXPECT_LE(sound.frames(), 22050u + 4608u); // at most four frames of delay and padding
    EXPECT_NEAR(frequencyOf(sound.stereo, 4000, 18000), 440.0, 10.0);

    for (const std::vector<std::uint8_t>& junk :
         {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>(5000, 0),
          std::vector<std::uint8_t>{'I', 'D', '3', 4, 0, 0, 0, 0, 0, 0}}) {
        MusicSound s;
        EXPECT_FALSE(Mp3Decoder::decode(junk.data(), junk.size(), s));
        EXPECT_TRUE(s.stereo.empty());
    }

    MusicRig rig;
    const std::string file = rig.path("Song.MP3");
    QFile::copy(QString::fromStdString(Mp3File), QString::fromStdString(file));
    rig.player.playChosenFile(file);
    const std::vector<float> mix = rig.renderer.render(44100);
    EXPECT_GT(peakOf(mix), 0.2);
    EXPECT_EQ(peakOf(mix, 2 * 26000), 0.0); // played once, then silence
    EXPECT_FALSE(rig.audio.musicPlaying(Mixer::MusicBackground));

    // A damaged MP3 stops silently: the stop button is on, nothing plays, no message.
    const std::string junkFile = rig.path("junk.mp3");
    writeBytes(junkFile, std::vector<std::uint8_t>(3000, 0x55));
    rig.player.playChosenFile(junkFile);
    EXPECT_TRUE(rig.player.stopEnabled());
    EXPECT_EQ(peakOf(rig.renderer.render(4410)), 0.0);
    EXPECT_TRUE(rig.prompts.shown.empty());
}

TEST(MusicPlayer, CloseAllStopsTheMp3AndPlayingMusicClosesTheCapture) {
    MusicRig rig;
    FakeAudioInputStream mic;
    Capture capture(mic, rig.prompts, &rig.audio);
    capture.closeAllHook = [&] { rig.player.closeMp3(); };
    rig.player.closeAllHook = [&] { return capture.closeDevice(); };

    const std::string mp3 = rig.path("song.mp3");
    QFile::copy(QString::fromStdString(Mp3File), QString::fromStdString(mp3));
    rig.player.playChosenFile(mp3);
    EXPECT_TRUE(rig.audio.musicPlaying(Mixer::MusicBackground));
    capture.StartCapture(); // "close all" first
    EXPECT_TRUE(capture.isRecording());
    EXPECT_FALSE(rig.audio.musicPlaying(Mixer::MusicBackground));

    // A WAV file does not go through the device that "close all" closes ...
    std::vector<std::int16_t> tone(4410, 3000);
    const std::string wav = rig.path("loop.wav");
    ASSERT_TRUE(WriteMonoWav(wav, 44100, tone));
    rig.player.playChosenFile(wav);
    // ... but playing it sends "close all", which ends the capture.
    EXPECT_FALSE(capture.isOpen());
    EXPECT_TRUE(rig.audio.musicPlaying(Mixer::MusicBackground));
    capture.StartCapture();
    EXPECT_TRUE(rig.audio.musicPlaying(Mixer::MusicBackground)); // the WAV loop goes on
    EXPECT_TRUE(rig.prompts.shown.empty());
}
