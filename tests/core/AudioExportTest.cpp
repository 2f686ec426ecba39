// Export Audio: the formats read back, the parallel mix against one engine, the stems against
// the mix, a cancelled export, and the stem file names.
#include "FileTestSupport.h"
#include "app/ExportProjectLoader.h"
#include "song/AudioExport.h"
#include "song/ExportStems.h"
#include "system/SoundFontPath.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

namespace steploom::test {
namespace {

// The small SoundFont when installed: the same sound, read in a fraction of the time.
std::string testSoundFont() {
    const std::string small = "/usr/share/sounds/sf2/TimGM6mb.sf2";
    return QFile::exists(QString::fromStdString(small)) ? small : FindSoundFont();
}

// A song of two patterns: kit hits with both hi-hats (which cut each other off), two synth
// tracks with a long note ringing into the next pattern, and a wave track.
struct ExportRig : ProjectRig {
    QString project = path("song.slf");

    ExportRig() {
        Engine& e = engine;
        e.transport.setTempo(200);
        for (int step = 0; step < 16; step += 2) {
            MakeKitCell(e.store.KitCells[step][0], e.mixer.kitInstrument(0), 100);
            MakeKitCell(e.store.KitCells[step + 1][3], e.mixer.kitInstrument(3), 90); // closed
        }
        MakeKitCell(e.store.KitCells[6][4], e.mixer.kitInstrument(4), 110); // open hi-hat
        MakeKitCell(e.store.KitCells[20][2], e.mixer.kitInstrument(2), 90);
        MakeSynthCell(e.store.SynthCells[1][1], 1, 64, 100);
        e.store.SynthCells[1][1].length = 0.5f;
        MakeSynthCell(e.store.SynthCells[12][2], 2, 40, 110);
        e.store.SynthCells[12][2].length = 6.0f;
        MakeSynthCell(e.store.SynthCells[18][1], 1, 71, 90);
        e.store.SynthCells[18][1].length = 2.0f;
        e.store.WaveTriggers[3][0] = -1;
        e.store.WaveTriggers[24][0] = -1;
        e.store.SongArrangement[0] = 1;
        e.store.SongArrangement[1] = 2;
        WavShape burst;
        burst.frames = 2205;
        EXPECT_TRUE(samples.OpenWaveFile(wav("burst.wav", burst), 0));
        e.mixer.setWaveVolume(0, 40); // the ramp at full scale would reach the limiter
        EXPECT_TRUE(file.WriteProject(project));
    }

    AudioExportOptions options(const QString& out) const {
        AudioExportOptions o;
        o.output = path(out);
        o.soundFont = testSoundFont();
        return o;
    }
};

struct Sound {
    int rate = 0, channels = 0, format = 0;
    std::vector<float> samples; // interleaved
    std::int64_t frames() const { return static_cast<std::int64_t>(samples.size()) / 2; }
};

Sound readSound(const QString& path) {
    Sound s;
    SF_INFO info{};
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (f == nullptr) return s;
    s.rate = info.samplerate;
    s.channels = info.channels;
    s.format = info.format;
    s.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    sf_readf_float(f, s.samples.data(), info.frames);
    sf_close(f);
    return s;
}

float peak(const std::vector<float>& v) {
    float p = 0;
    for (float x : v)
        p = std::max(p, std::abs(x));
    return p;
}

// The largest difference of two sounds of the same length, in dBFS.
double differenceDb(const std::vector<float>& a, const std::vector<float>& b) {
    EXPECT_EQ(a.size(), b.size());
    float d = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        d = std::max(d, std::abs(a[i] - b[i]));
    return d == 0 ? -200.0 : 20 * std::log10(d);
}

bool exportTo(const AudioExportOptions& o, const QString& project) {
    AudioExport job(o);
    ExportProjectLoader loader(project);
    std::string error;
    if (!job.prepare(loader, error) || !job.run(error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return true;
}

TEST(AudioExport, EachFormatReadsBackWithItsRateBitsAndLength) {
    ExportRig rig;
    struct Case {
        AudioFileFormat format;
        int rate;
        const char* name;
        int container, subtype;
    } cases[] = {
        {AudioFileFormat::Wav16, 44100, "a.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_16},
        {AudioFileFormat::Wav24, 48000, "b.wav", SF_FORMAT_WAV, SF_FORMAT_PCM_24},
        {AudioFileFormat::Flac16, 44100, "c.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_16},
        {AudioFileFormat::Flac24, 48000, "d.flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},
    };
    std::int64_t frames44 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioExportOptions o = rig.options(c.name);
        o.format = c.format;
        o.sampleRate = c.rate;
        ASSERT_TRUE(exportTo(o, rig.project));
        const Sound s = readSound(o.output);
        EXPECT_EQ(s.rate, c.rate);
        EXPECT_EQ(s.channels, 2);
        EXPECT_EQ(s.format & SF_FORMAT_TYPEMASK, c.container);
        EXPECT_EQ(s.format & SF_FORMAT_SUBMASK, c.subtype);
        EXPECT_GT(peak(s.samples), 0.01f);
        // 32 steps of 75 ms, the notes' release and the 2 s tail: the same seconds at either rate.
        if (c.rate == 44100) {
            if (frames44 == 0) frames44 = s.frames();
            EXPECT_EQ(s.frames(), frames44);
            EXPECT_GT(s.frames(), 44100 * (32 * 75 / 1000 + 2));
        } else {
            EXPECT_NEAR(static_cast<double>(s.frames()) / 48000, static_cast<double>(frames44) / 44100,
                        0.1);
        }
    }
    EXPECT_EQ(QDir(rig.dir.path()).entryList({"*.wav.*", "*.flac.*"}), QStringList());
}

// The mix rendered with the synth's voices on two cores equals the render on one: 24-bit files,
// so the comparison sees far below the -80 dBFS bound.
TEST(AudioExport, ParallelMixMatchesOneEngine) {
    ExportRig rig;
    AudioExportOptions one = rig.options("one.wav"), two = rig.options("two.wav");
    one.format = two.format = AudioFileFormat::Wav24;
    one.threads = 1;
    two.threads = 2;
    std::string error;
    AudioExport split(two);
    ExportProjectLoader loader(rig.project);
    ASSERT_TRUE(split.prepare(loader, error)) << error;
    EXPECT_EQ(split.partCount(), 1);
    ASSERT_TRUE(split.run(error)) << error;
    ASSERT_TRUE(exportTo(one, rig.project));
    const Sound a = readSound(one.output), b = readSound(two.output);
    ASSERT_EQ(a.frames(), b.frames());
    EXPECT_GT(peak(a.samples), 0.01f);
    EXPECT_LT(differenceDb(a.samples, b.samples), -80.0);
}

// The stems of the kit, two synth tracks and a wave track sum to the mix, and asking for stems
// leaves the mix as it is without them. (Synth tracks rendered on synths of their own differed
// from the mix by up to -35 dBFS: the stems come from the mix's synth, see ExportPart.)
TEST(AudioExport, StemsSumToTheMix) {
    ExportRig rig;
    AudioExportOptions alone = rig.options("alone.wav");
    alone.format = AudioFileFormat::Wav24;
    ASSERT_TRUE(exportTo(alone, rig.project));
    AudioExportOptions o = rig.options("mix.wav");
    o.format = AudioFileFormat::Wav24;
    o.stems = true;
    o.stemsFolder = rig.path("stems");
    o.stemsPrefix = "song - ";
    ASSERT_TRUE(QDir().mkpath(o.stemsFolder));
    AudioExport job(o);
    ExportProjectLoader loader(rig.project);
    std::string error;
    ASSERT_TRUE(job.prepare(loader, error)) << error;
    const QStringList names = job.stemNames();
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names[0], "song - Kit");
    EXPECT_EQ(names[1], "song - Synth 2 Percussive Organ");
    EXPECT_TRUE(names[2].startsWith("song - Synth 3 ")) << names[2].toStdString();
    EXPECT_EQ(names[3], "song - Wave 1 burst");
    EXPECT_EQ(job.partCount(), 2); // the mix, and the wave track's engine
    ASSERT_TRUE(job.run(error)) << error;
    const QStringList files = job.files();
    ASSERT_EQ(files.size(), 5);
    const Sound mix = readSound(files[0]);
    ASSERT_LT(peak(mix.samples), 1.0f); // the limiter has not touched it
    EXPECT_LT(differenceDb(readSound(alone.output).samples, mix.samples), -80.0);
    std::vector<float> sum(mix.samples.size(), 0.0f);
    for (int i = 1; i < files.size(); ++i) {
        const Sound stem = readSound(files[i]);
        ASSERT_EQ(stem.frames(), mix.frames()) << files[i].toStdString();
        EXPECT_GT(peak(stem.samples), 0.001f) << files[i].toStdString();
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += stem.samples[k];
    }
    const double sumDb = differenceDb(sum, mix.samples);
    std::printf("[ stems ] the stems' sum against the mix: %.1f dBFS\n", sumDb);
    EXPECT_LT(sumDb, -80.0);
}

TEST(AudioExport, CancelledExportLeavesNoFileAndTheOldOneWhole) {
    ExportRig rig;
    AudioExportOptions o = rig.options("long.flac");
    o.format = AudioFileFormat::Flac16;
    o.song = false;
    o.passes = 200; // a minute of music
    o.stems = true;
    o.stemsFolder = rig.dir.path();
    ASSERT_TRUE(writeBytes(o.output, "older file"));
    const QStringList before = QDir(rig.dir.path()).entryList(QDir::Files);
    AudioExport job(o);
    ExportProjectLoader loader(rig.project);
    std::string error;
    ASSERT_TRUE(job.prepare(loader, error)) << error;
    std::thread canceller([&] {
        while (job.progress() < 0.05)
            std::this_thread::yield();
        job.cancel();
    });
    EXPECT_FALSE(job.run(error));
    canceller.join();
    EXPECT_EQ(error, "the export was cancelled");
    EXPECT_EQ(QDir(rig.dir.path()).entryList(QDir::Files), before);
    EXPECT_EQ(readBytes(o.output), QByteArray("older file"));
}

TEST(AudioExport, StemFileNamesAreSafeAndUnique) {
    const struct {
        const char* name;
        const char* file;
    } cases[] = {
        {"Wave 1 kick", "Wave 1 kick"},       {"a/b\\c", "a_b_c"},
        {"..hidden", "hidden"},               {"-rf name", "rf name"},
        {" .- x", "x"},                       {"", "track"},
        {"../..", "_.."},                     {"tab\there", "tab_here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SafeFileName(QString::fromUtf8(c.name)), QString::fromUtf8(c.file)) << c.name;
    EXPECT_EQ(SafeFileName(QString(300, u'x')).size(), 100);
    EXPECT_EQ(UniqueNames({"Kit", "kit", "Synth", "Kit"}),
              (QStringList{"Kit", "kit (2)", "Synth", "Kit (3)"}));
}

} // namespace
} // namespace steploom::test
