// The song window's recording of the mix (MixRecorder): a recording of a song is the very
// sound `steploom render --song` writes; its failures (no temporary folder, a destination that
// cannot be written, frames lost to a full ring, a full disk) are reported and leave no file
// behind; and recording on a real paced output while the UI thread stops and starts it loses
// nothing and leaves the recorder untouched once stopped.
#include "audio/MixRecorder.h"
#include "FileTestSupport.h"
#include "app/HeadlessProject.h"
#include "app/RenderCommand.h"
#include "audio/Mixer.h"
#include "audio/NullAudioOutput.h"
#include "audio/OfflineRenderer.h"
#include "system/ReplaceFile.h"
#include "audio/SampleClock.h"
#include "system/SoundFontPath.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"
#include "midi/SynthMidiOut.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

// The interleaved 16-bit samples of a recording, after checking every header field.
std::vector<std::int16_t> recordedSamples(const QString& path) {
    const QByteArray b = readBytes(path);
    EXPECT_GE(b.size(), 44) << path.toStdString();
    if (b.size() < 44) return {};
    const auto le = [&](int at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
        return v;
    };
    const auto dataBytes = static_cast<std::uint32_t>(b.size() - 44);
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(le(4, 4), 36 + dataBytes);
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    EXPECT_EQ(le(16, 4), 16u);
    EXPECT_EQ(le(20, 2), 1u);       // PCM
    EXPECT_EQ(le(22, 2), 2u);       // channels
    EXPECT_EQ(le(24, 4), 44100u);   // rate
    EXPECT_EQ(le(28, 4), 176400u);  // bytes a second
    EXPECT_EQ(le(32, 2), 4u);       // block align
    EXPECT_EQ(le(34, 2), 16u);      // bits
    EXPECT_EQ(b.mid(36, 4), "data");
    EXPECT_EQ(le(40, 4), dataBytes);
    std::vector<std::int16_t> s(dataBytes / 2);
    std::memcpy(s.data(), b.constData() + 44, s.size() * 2);
    return s;
}

QStringList filesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
}

std::size_t firstSound(const std::vector<std::int16_t>& s) {
    std::size_t i = 0;
    while (i < s.size() && s[i] == 0)
        ++i;
    return i / 2 * 2; // the frame's left sample
}

// A project on disk: tempo 240, a song of pattern 2 then pattern 5, with kit notes, synth notes
// (one held over the entry change) and a wave sample.
struct SongProject : ProjectRig {
    QString project = path("song.slf");

    SongProject() {
        Engine& e = engine;
        e.transport.setTempo(240);
        e.mixer.setSynthProgram(1, 40);
        for (int step = 0; step < 16; step += 2)
            MakeKitCell(e.store.KitCells[16 + step][0], e.mixer.kitInstrument(0), 100);
        MakeKitCell(e.store.KitCells[20][2], e.mixer.kitInstrument(2), 90);
        MakeSynthCell(e.store.SynthCells[17][1], 1, 64, 100);
        e.store.SynthCells[17][1].length = 0.5f;
        MakeSynthCell(e.store.SynthCells[28][2], 2, 40, 110);
        e.store.SynthCells[28][2].length = 6.0f; // sounds on into pattern 5
        MakeKitCell(e.store.KitCells[64][1], e.mixer.kitInstrument(1), 120);
        MakeSynthCell(e.store.SynthCells[70][1], 1, 71, 90);
        e.store.SynthCells[70][1].length = 2.0f;
        e.store.WaveTriggers[67][0] = -1;
        MakeKitCell(e.store.KitCells[79][3], e.mixer.kitInstrument(3), 127); // the last step
        e.store.SongArrangement[0] = 2;
        e.store.SongArrangement[1] = 5;
        e.vars.LoopSong.store(0);
        WavShape burst;
        burst.frames = 2205;
        EXPECT_TRUE(samples.OpenWaveFile(wav("burst.wav", burst), 0));
        EXPECT_TRUE(file.WriteProject(project));
    }
};

struct StopListener : EngineListener {
    bool stopRequested = false;
    void songStopRequested() override { stopRequested = true; }
};

// A clock on an engine with nothing to play, rendered offline: the recorder's file handling.
struct SilentClock {
    Mixer sound;
    SampleClock clock{sound};
    OfflineRenderer renderer{clock, 1024};
};

} // namespace

// The song as the window plays it: Record, then Play, on an output that may have been running
// for a while; the song's stop request comes through the mailbox, drained every 16 ms (705
// frames), and the window stops the player, lets the recording take the sound's tail, then
// stops the recording.
//
// The recording begins on the frame of the song's first step and always equals what the output
// got from there, frame for frame. It holds the whole song (the last step too: the stop comes
// once that step has sounded its length) and then the release until the mix falls silent, at
// most two seconds. It equals the render from its first frame when the song starts on the same
// synth frame as the render's (the output's first): the synth's reverb modulates its delay lines
// from the moment the synth is built, so a song started later sounds the same until the first
// reverb comes through (~800 frames after a note) and differs from then on by a few least
// significant bits.
TEST(MixRecorder, RecordingOfASongHoldsWhatWasHeardAndEqualsTheRender) {
    const std::string soundFont = FindSoundFont();
    if (soundFont.empty())
        FAIL() << "no General MIDI SoundFont: install the Debian package timgm6mb-soundfont";
    SongProject rig;
    RenderCommand render;
    render.input = rig.project;
    render.output = rig.path("render.wav");
    std::string error;
    ASSERT_TRUE(render.run(error)) << error;
    const std::vector<std::int16_t> rendered = recordedSamples(render.output);

    struct Case {
        const char* what;
        std::int64_t beforeRecord, beforePlay; // frames rendered
        bool sameSynthFrame;                   // the song starts where the render's does
    } cases[] = {
        {"record and play on a new output", 0, 0, true},
        {"play later, off the 64-frame grid", 1000, 777, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mixer sound;
        ASSERT_TRUE(sound.loadSoundFont(soundFont));
        SampleClock clock(sound);
        HeadlessProject p(sound, &clock);
        ASSERT_TRUE(p.load(rig.project, error)) << error;
        Engine& e = p.engine;
        StopListener listener;
        e.setListener(&listener);
        ModMIDI midi;
        SongPlayer player(e, midi);
        e.MidiOut.attach(openSynthOut(sound));
        OfflineRenderer renderer(clock, 300); // not the render's buffer size
        std::vector<std::int16_t> heard;
        const auto play = [&](std::int64_t frames) {
            for (float v : renderer.render(frames))
                heard.push_back(PcmSample16(v));
        };
        renderer.render(c.beforeRecord);
        MixRecorder recorder(clock, rig.dir.path().toStdString());
        ASSERT_TRUE(recorder.open());
        const std::int64_t recordFrom = renderer.position();
        ASSERT_TRUE(recorder.start(&player.firstStepStamp()));
        play(c.beforePlay);
        e.vars.LoopSong.store(0);
        ASSERT_TRUE(player.PlaySong(false, 0));
        const std::int64_t giveUp = renderer.position() + 20 * Mixer::SampleRate;
        while (!listener.stopRequested && renderer.position() < giveUp) {
            play(705);
            e.drainMailbox();
        }
        ASSERT_TRUE(listener.stopRequested) << "the song never ended";
        const std::int64_t stoppedAt = renderer.position();
        player.Stop();
        recorder.stopAfterTail();
        while (!recorder.tailDone() && renderer.position() < giveUp)
            play(705);
        ASSERT_TRUE(recorder.tailDone()) << "the tail never ended";
        recorder.stop();
        renderer.render(4096); // after the stop: not recorded
        EXPECT_EQ(recorder.framesLost(), 0);
        const QString saved = rig.path("recording.wav");
        ASSERT_TRUE(recorder.save(saved.toStdString()));
        const std::vector<std::int16_t> rec = recordedSamples(saved);
        EXPECT_EQ(static_cast<std::int64_t>(rec.size() / 2), recorder.framesCaptured());

        // From the first step's frame on, the recording is what the output got.
        const Nanos firstStep = player.firstStepStamp().load();
        ASSERT_GE(firstStep, 0);
        const std::int64_t firstFrame = frameAt(firstStep, Mixer::SampleRate);
        const auto skipped = static_cast<std::size_t>(2 * (firstFrame - recordFrom));
        ASSERT_LE(skipped + rec.size(), heard.size());
        EXPECT_TRUE(std::equal(rec.begin(), rec.end(), heard.begin() + skipped))
            << "the recording is not what the output got from the first step on";

        // The whole song, then the tail: longer than the song up to the stop, at most two
        // seconds more, and ending on sound (the first silent buffer ends it).
        const Nanos period = RoundMs(e.vars.StepMilliseconds.load()) * NanosPerMs;
        const auto framesTo = [&](int steps) {
            return frameAt(firstStep + steps * period, Mixer::SampleRate) - firstFrame;
        };
        const auto recFrames = static_cast<std::int64_t>(rec.size() / 2);
        EXPECT_GE(stoppedAt - firstFrame, framesTo(32)) << "the stop came before the song's end";
        EXPECT_GT(recFrames, stoppedAt - firstFrame) << "no release tail";
        EXPECT_LE(recFrames, stoppedAt - firstFrame + 2 * Mixer::SampleRate + 705);
        // The last step (its kit hit on track 4) sounds.
        const auto lastStep = static_cast<std::size_t>(2 * framesTo(31));
        const auto lastEnd = static_cast<std::size_t>(2 * framesTo(32));
        ASSERT_GE(rec.size(), lastEnd);
        EXPECT_NE(
            firstSound(std::vector<std::int16_t>(rec.begin() + lastStep, rec.begin() + lastEnd)),
            lastEnd - lastStep)
            << "the last step is silent";
        if (!c.sameSynthFrame) continue;

        // The same first frame as the render, and the same sound through the whole song.
        EXPECT_EQ(firstSound(rec), firstSound(rendered));
        const auto song = lastEnd;
        ASSERT_GE(rec.size(), song);
        ASSERT_GE(rendered.size(), song);
        std::size_t firstDifference = song;
        for (std::size_t i = 0; i < song && firstDifference == song; ++i)
            if (rec[i] != rendered[i]) firstDifference = i;
        EXPECT_EQ(firstDifference, song) << "the recording differs from the render at frame "
                                         << firstDifference / 2 << " of the song's " << song / 2;
    }
}

TEST(MixRecorder, OpenMakesAPrivateFileInTheTemporaryFolderAndCloseRemovesIt) {
    SilentClock c;
    QTemporaryDir tmp;
    const QByteArray savedTmpDir = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(tmp.path()));
    {
        MixRecorder recorder(c.clock);
        ASSERT_TRUE(recorder.open());
        EXPECT_EQ(QFileInfo(QString::fromStdString(recorder.tempPath())).absolutePath(),
                  QFileInfo(tmp.path()).absoluteFilePath());
        struct stat st {};
        ASSERT_EQ(::stat(recorder.tempPath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_TRUE(recorder.start());
        c.renderer.render(4096);
        recorder.stop();
        recorder.close();
        EXPECT_EQ(filesIn(tmp.path()), QStringList()) << "close leaves the recording behind";
        recorder.close();

        // A new recording, never saved, goes with the recorder; so does one never started.
        ASSERT_TRUE(recorder.open());
        ASSERT_TRUE(recorder.start());
        c.renderer.render(4096);
        ASSERT_TRUE(recorder.open());
        EXPECT_EQ(filesIn(tmp.path()).size(), 1) << "open new leaves the discarded recording behind";
    }
    EXPECT_EQ(filesIn(tmp.path()), QStringList());

    // A temporary folder that cannot be written: Unable to initialize recording.
    qputenv("TMPDIR", QFile::encodeName(tmp.filePath("missing")));
    MixRecorder noFolder(c.clock);
    EXPECT_FALSE(noFolder.open());
    EXPECT_FALSE(noFolder.start());
    if (savedTmpDir.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmpDir);
    ASSERT_TRUE(writeBytes(tmp.filePath("plain"), "x"));
    for (const QString& folder : {tmp.filePath("missing"), tmp.filePath("plain")}) {
        MixRecorder recorder(c.clock, folder.toStdString());
        EXPECT_FALSE(recorder.open()) << folder.toStdString();
        EXPECT_FALSE(recorder.start()) << folder.toStdString();
    }
}

TEST(MixRecorder, SaveReplacesTheFileOrFailsLeavingNothing) {
    SilentClock c;
    ASSERT_TRUE(c.sound.load(0, [] {
        PcmSound s;
        s.channels = 1;
        s.bitsPerSample = 16;
        s.sampleRate = 44100;
        for (int i = 0; i < 4410; ++i) {
            const auto v = static_cast<std::int16_t>((i * 97) % 20000 - 10000);
            s.data.push_back(static_cast<std::uint8_t>(v & 0xFF));
            s.data.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
        }
        return s;
    }()));
    QTemporaryDir tmp, out;
    MixRecorder recorder(c.clock, tmp.path().toStdString());

    // Nothing open.
    EXPECT_FALSE(recorder.save(out.filePath("none.wav").toStdString()));

    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.start());
    c.sound.play(0, c.clock.now());
    c.renderer.render(10000);
    recorder.stop();
    c.renderer.render(3000); // not recorded
    ASSERT_TRUE(recorder.start());
    c.renderer.render(5000);
    EXPECT_TRUE(recorder.recording());

    // A folder that does not exist: nothing appears; the recording can still go elsewhere.
    const QString bad = out.filePath("no/such/folder/take.wav");
    EXPECT_FALSE(recorder.save(bad.toStdString()));
    EXPECT_FALSE(QFile::exists(bad));
    EXPECT_FALSE(recorder.recording());
    EXPECT_EQ(filesIn(tmp.path()).size(), 1);
    EXPECT_FALSE(recorder.start()) << "a finished recording takes no more sound";

    const QString take = out.filePath("take.wav");
    ASSERT_TRUE(writeBytes(take, "an older take"));
    ASSERT_TRUE(recorder.save(take.toStdString()));
    EXPECT_EQ(recorder.framesCaptured(), 15000);
    const std::vector<std::int16_t> s = recordedSamples(take);
    EXPECT_EQ(s.size(), 2u * 15000);
    EXPECT_NE(firstSound(s), s.size());
    EXPECT_EQ(filesIn(tmp.path()), QStringList());
    EXPECT_EQ(filesIn(out.path()), QStringList{"take.wav"});
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(take).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, NewFileMode()) << "the saved file keeps the private mode";
    EXPECT_FALSE(recorder.save(take.toStdString())) << "the recording was saved and closed";
}

TEST(MixRecorder, SavesAcrossFileSystemsByCopying) {
    SilentClock c;
    QTemporaryDir shm(QStringLiteral("/dev/shm/steploom-test-XXXXXX")), out;
    struct stat a {}, b {};
    if (!shm.isValid() || ::stat(shm.path().toLocal8Bit().constData(), &a) != 0 ||
        ::stat(out.path().toLocal8Bit().constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system (/dev/shm) beside the temporary folder";
    MixRecorder recorder(c.clock, shm.path().toStdString());
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.start());
    c.renderer.render(8192);
    const QString take = out.filePath("take.wav");
    ASSERT_TRUE(recorder.save(take.toStdString()));
    EXPECT_EQ(recordedSamples(take).size(), 2u * 8192);
    EXPECT_EQ(filesIn(shm.path()), QStringList());
    EXPECT_EQ(filesIn(out.path()), QStringList{"take.wav"});
}

TEST(MixRecorder, LostFramesOrAFullDiskFailTheSave) {
    QTemporaryDir tmp, out;
    const QString take = out.filePath("take.wav");
    {
        // Buffers larger than the ring never fit: every one is lost.
        SilentClock c;
        MixRecorder recorder(c.clock, tmp.path().toStdString(), 256);
        ASSERT_TRUE(recorder.open());
        ASSERT_TRUE(recorder.start());
        c.renderer.render(4096);
        recorder.stop();
        EXPECT_EQ(recorder.framesLost(), 4096);
        EXPECT_EQ(recorder.framesCaptured(), 0);
        EXPECT_FALSE(recorder.save(take.toStdString()));
        EXPECT_FALSE(QFile::exists(take));
        recorder.close();
        EXPECT_EQ(filesIn(tmp.path()), QStringList());
    }
    {
        // The file may not grow past 64 KiB (a full disk, as far as the writer can tell).
        SilentClock c;
        MixRecorder recorder(c.clock, tmp.path().toStdString());
        ASSERT_TRUE(recorder.open());
        rlimit saved {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        small.rlim_cur = 64 * 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        ASSERT_TRUE(recorder.start());
        c.renderer.render(Mixer::SampleRate);
        recorder.stop();
        const bool ok = recorder.save(take.toStdString());
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        EXPECT_FALSE(ok);
        EXPECT_EQ(recorder.framesLost(), 0);
        EXPECT_FALSE(QFile::exists(take));
        recorder.close();
        EXPECT_EQ(filesIn(tmp.path()), QStringList());
    }
}

// A recording that reaches the most a file takes (a small limit injected here) ends there and
// says so; the file holds what fits and states the clock's rate.
TEST(MixRecorder, ARecordingAtTheWavLimitEndsThereAndSaysSo) {
    QTemporaryDir tmp, out;
    SilentClock c;
    MixRecorder recorder(c.clock, tmp.path().toStdString(), MixRecorder::DefaultRingFrames,
                         1000 * 4);
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.start());
    c.renderer.render(900);
    recorder.stop();
    EXPECT_FALSE(recorder.limitReached());
    ASSERT_TRUE(recorder.start());
    c.renderer.render(900);
    recorder.stop();
    EXPECT_TRUE(recorder.limitReached());
    const QString take = out.filePath("take.wav");
    ASSERT_TRUE(recorder.save(take.toStdString()));
    EXPECT_EQ(recordedSamples(take).size(), 2u * 1000);
}

// A recording longer than a plain WAV file holds (a small limit injected here) goes on and is
// saved whole as RF64.
TEST(MixRecorder, ARecordingPastThePlainWavSizeIsSavedWholeAsRf64) {
    QTemporaryDir tmp, out;
    SilentClock c;
    MixRecorder recorder(c.clock, tmp.path().toStdString(), MixRecorder::DefaultRingFrames,
                         WavWriter::MaxDataBytes, 1000 * 4);
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.start());
    c.renderer.render(900);
    recorder.stop();
    ASSERT_TRUE(recorder.start());
    c.renderer.render(900);
    recorder.stop();
    EXPECT_FALSE(recorder.limitReached());
    const QString take = out.filePath("take.wav");
    ASSERT_TRUE(recorder.save(take.toStdString()));
    const QByteArray b = readBytes(take);
    EXPECT_EQ(b.left(4), "RF64");
    EXPECT_EQ(b.size(), WavWriter::Rf64HeaderBytes + 1800 * 4);
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(take).constData(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 1800);
    EXPECT_EQ(info.samplerate, 44100);
    sf_close(f);
    EXPECT_EQ(filesIn(tmp.path()), QStringList());
}

TEST(MixRecorder, StopAndStartWhileAPacedOutputRunsLoseNothing) {
    QTemporaryDir tmp, out;
    Mixer sound;
    SampleClock clock(sound);
    NullAudioOutput output(256);
    auto recorder = std::make_unique<MixRecorder>(clock, tmp.path().toStdString());
    ASSERT_TRUE(recorder->open());
    ASSERT_TRUE(output.start(clock));
    auto other = std::make_unique<MixRecorder>(clock, tmp.path().toStdString());
    ASSERT_TRUE(other->open());

    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(recorder->start());
        EXPECT_FALSE(other->start()) << "two recordings on one clock";
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 2 ? 70 : 110));
        recorder->stop();
        const std::int64_t captured = recorder->framesCaptured();
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 3 == 0 ? 0 : 20));
        EXPECT_EQ(recorder->framesCaptured(), captured) << "recorded after stop";
    }
    EXPECT_EQ(recorder->framesLost(), 0);
    EXPECT_GT(recorder->framesCaptured(), Mixer::SampleRate / 2);
    const QString take = out.filePath("take.wav");
    ASSERT_TRUE(recorder->save(take.toStdString()));
    EXPECT_EQ(static_cast<std::int64_t>(recordedSamples(take).size() / 2),
              recorder->framesCaptured());

    // A recorder that goes while recording frees the tap and is not touched again.
    ASSERT_TRUE(other->start());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    other.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    MixRecorder last(clock, tmp.path().toStdString());
    ASSERT_TRUE(last.open());
    EXPECT_TRUE(last.start());
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    output.stop();
    last.close();
    EXPECT_EQ(filesIn(tmp.path()), QStringList());
}
