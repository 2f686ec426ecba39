// Samples as users have them: WAV of every width (PCM, float, extensible), FLAC, Ogg Vorbis and
// AIFF, mono, stereo and six channels, written with libsndfile, loaded into a wave slot and
// played by the real sequencer and audio engine; and the files a slot refuses, each with the
// reason on the message's second line while the slot keeps the sample it had.
#include "FileTestSupport.h"

#include "files/ProjectLayout.h"
#include "files/SampleDecoder.h"
#include "files/WaveFile.h"
#include "audio/Mixer.h"
#include "audio/FrameTime.h"
#include "audio/OfflineRenderer.h"
#include "audio/SampleClock.h"

#include "OnsetSearch.h"
#include "midi/SynthMidiOut.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <string>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

constexpr int Track = 5;
constexpr int Frames = 1000;

// A hit: a dying 1 kHz tone at half scale from its first frame, then silence; channel c at
// gain 1 - c/10.
double clickAt(int frame) {
    constexpr double Pi = 3.14159265358979323846;
    return frame < 400 ? 0.5 * std::pow(0.99, frame) * std::cos(2 * Pi * frame / 44.1) : 0.0;
}
double gainOf(int channel) {
    return 1.0 - channel / 10.0;
}

// What a slot plays of channel `out` (0 left, 1 right) after more than two channels are mixed
// down: the even channels make the left side, the odd ones the right, averaged.
double expectedGain(int channels, int out) {
    if (channels <= 2) return gainOf(out);
    double sum = 0;
    int n = 0;
    for (int c = out; c < channels; c += 2, ++n)
        sum += gainOf(c);
    return sum / n;
}

bool writeSample(const QString& path, int format, int channels, int rate, int frames = Frames) {
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    SNDFILE* f = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!f) return false;
    std::vector<float> data(static_cast<std::size_t>(frames) * channels);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            data[static_cast<std::size_t>(i) * channels + c] =
                static_cast<float>(clickAt(i) * gainOf(c));
    const bool ok = sf_writef_float(f, data.data(), frames) == frames;
    return sf_close(f) == 0 && ok;
}

double valueOf(const PcmSound& s, int frame, int channel) {
    const std::size_t i = (static_cast<std::size_t>(frame) * s.channels + channel) * 2;
    return static_cast<std::int16_t>(s.data[i] | s.data[i + 1] << 8) / 32768.0;
}

struct Format {
    const char* name;
    const char* file;
    int format;
    int channels;
    int rate;
    int wavTag;       // the format tag libsndfile wrote (0: not a WAV file)
    double tolerance; // of a decoded value; 0 for a lossy encoding
};

const Format Formats[] = {
    {"WAV 8-bit mono", "u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 1, 0.01},
    {"WAV 16-bit stereo", "s16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 1, 1e-4},
    {"WAV 16-bit mono at 22050 Hz", "slow.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 1,
     1e-4},
    {"WAV 24-bit mono", "s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, 1, 1e-4},
    {"WAV 32-bit stereo", "s32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 44100, 1, 1e-4},
    {"WAV float mono", "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, 3, 1e-4},
    {"WAV 16-bit 6 channels", "surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 6, 44100, 1, 1e-4},
    {"extensible 32-bit mono", "clap.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 1, 44100, 0xFFFE,
     1e-4},
    {"extensible 24-bit stereo", "x24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 48000, 0xFFFE,
     1e-4},
    {"extensible float 6 channels", "xfloat.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 6, 44100,
     0xFFFE, 1e-4},
    {"FLAC 16-bit stereo", "snare.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, 0, 1e-4},
    {"FLAC 24-bit 6 channels", "six.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 6, 48000, 0, 1e-4},
    {"Ogg Vorbis mono", "hat.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 44100, 0, 0},
    {"Ogg Vorbis stereo", "ride.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 0, 0},
    {"AIFF 8-bit mono", "tom.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, 1, 44100, 0, 0.01},
    {"AIFF 24-bit stereo", "crash.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 2, 44100, 0, 1e-4},
};

// The slot's sample on every step of pattern 0 at tempo 240, rendered with the real sequencer.
struct PlayRig {
    Mixer audio;
    SampleClock clock{audio};
    Engine engine{clock, audio};
    ScriptedPrompts prompts;
    WaveSlots samples{engine, prompts};

    PlayRig() { engine.MidiOut.attach(openSynthOut(audio)); }

    std::vector<float> render(int steps, int stepMs) {
        for (int row = 0; row < StepsPerPattern; ++row)
            storeWord<WaveCell>(engine.store.WaveTriggers[row][Track], -1);
        EXPECT_TRUE(engine.transport.setTempo(240));
        OfflineRenderer renderer(clock);
        engine.transport.play();
        std::vector<float> out =
            renderer.render(framesIn((steps + 1) * static_cast<Nanos>(stepMs) * NanosPerMs, Mixer::SampleRate));
        engine.transport.stop();
        return out;
    }
};

} // namespace

TEST(SampleFormats, EveryFormatDecodesAndSoundsOnItsSteps) {
    QTemporaryDir dir;
    for (const Format& f : Formats) {
        SCOPED_TRACE(f.name);
        const QString path = dir.filePath(QString::fromLatin1(f.file));
        ASSERT_TRUE(writeSample(path, f.format, f.channels, f.rate));
        if (f.wavTag) {
            WaveFile wave;
            ASSERT_TRUE(CheckWaveFile(path, &wave));
            EXPECT_EQ(wave.formatTag, f.wavTag);
        }

        // The decoded sound: its own rate, at most two channels, the right values per side.
        PcmSound sound;
        const SampleDecodeResult result = SampleDecoder::decodeFile(path, sound);
        ASSERT_TRUE(result.ok()) << result.reasonLine();
        const int outChannels = std::min(f.channels, 2);
        EXPECT_EQ(sound.channels, outChannels);
        EXPECT_EQ(sound.bitsPerSample, 16);
        EXPECT_EQ(sound.sampleRate, f.rate);
        ASSERT_EQ(sound.data.size(), static_cast<std::size_t>(Frames) * outChannels * 2);
        for (int c = 0; c < outChannels; ++c) {
            const double gain = expectedGain(f.channels, c);
            if (f.tolerance > 0) {
                for (int i = 0; i < 80; ++i)
                    ASSERT_NEAR(valueOf(sound, i, c), clickAt(i) * gain, f.tolerance)
                        << "frame " << i << " channel " << c;
            } else {
                double peak = 0;
                for (int i = 0; i < 80; ++i)
                    peak = std::max(peak, std::fabs(valueOf(sound, i, c)));
                EXPECT_NEAR(peak, 0.5 * gain, 0.15) << "channel " << c;
            }
        }

        // Loaded into a slot and played on every step: each hit starts on its step's frame.
        PlayRig rig;
        ASSERT_TRUE(rig.samples.OpenWaveFile(path, Track));
        EXPECT_TRUE(rig.prompts.shown.empty());
        EXPECT_EQ(rig.samples.slot(Track).name, QFileInfo(path).completeBaseName());
        EXPECT_EQ(rig.engine.mixer.waveFrequency(Track), f.rate / 10);
        const int stepMs = RoundMs(60000.0 / 240 / 4.0);
        const int steps = 8;
        const std::vector<float> mix = rig.render(steps, stepMs);
        const double framesPerMs = Mixer::SampleRate / 1000.0;
        const int slack = f.tolerance > 0 ? 1 : 2;
        for (int side = 0; side < 2; ++side) {
            for (int k = 1; k <= steps; ++k) {
                const auto ideal =
                    static_cast<std::int64_t>(std::llround(k * stepMs * framesPerMs));
                const Onset o = firstSound(Channel{mix, 2, side}, ideal - 500, ideal + 500);
                ASSERT_GE(o.frame, 0) << "step " << k << " side " << side << " is silent";
                EXPECT_LE(std::llabs(o.frame - ideal), slack) << "step " << k << " side " << side;
            }
        }
    }
}

TEST(SampleFormats, TheLengthIsLimitedToTenMinutesWhateverTheFileClaims) {
    QTemporaryDir dir;
    // At 1000 Hz ten minutes are 600000 frames: 8-bit mono keeps the files small.
    const QString full = dir.filePath(QStringLiteral("full.wav"));
    const QString over = dir.filePath(QStringLiteral("over.wav"));
    ASSERT_TRUE(writeSample(full, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1000, 600000));
    ASSERT_TRUE(writeSample(over, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1000, 600001));
    PcmSound sound;
    EXPECT_TRUE(SampleDecoder::decodeFile(full, sound).ok());
    EXPECT_EQ(sound.data.size(), 600000u * 2);
    EXPECT_EQ(SampleDecoder::decodeFile(over, sound).reasonLine(),
              "unsupported format: longer than 10 minutes");

    // A FLAC file of a few hundred bytes whose header claims 2^36 - 1 frames is refused before
    // anything is decoded or reserved.
    const QString flac = dir.filePath(QStringLiteral("claims.flac"));
    ASSERT_TRUE(writeSample(flac, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100));
    QByteArray bytes = readBytes(flac);
    ASSERT_EQ(bytes.left(4), QByteArray("fLaC"));
    // STREAMINFO follows the marker and its block header; the total frame count is its last
    // 36 bits before the MD5 sum (file bytes 21 low nibble to 25).
    bytes[21] = static_cast<char>(bytes[21] | 0x0F);
    for (int i = 22; i <= 25; ++i)
        bytes[i] = static_cast<char>(0xFF);
    QBuffer device(&bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(SampleDecoder::decode(device, sound).reasonLine(),
              "unsupported format: longer than 10 minutes");
}

TEST(SampleFormats, RefusedFilesSayWhyAndTheSlotKeepsItsSample) {
    ProjectRig rig;
    const auto written = [&](const char* name, int format, int channels, int rate = 44100) {
        const QString p = rig.path(QString::fromLatin1(name));
        EXPECT_TRUE(writeSample(p, format, channels, rate)) << name;
        return p;
    };
    const auto cut = [&](const QString& p, qsizetype keep) {
        writeBytes(p, readBytes(p).left(keep));
        return p;
    };
    const auto spoiled = [&](const QString& p, qsizetype from) {
        QByteArray b = readBytes(p);
        for (qsizetype i = from; i < b.size(); ++i)
            b[i] = static_cast<char>(0xA5 ^ (i * 31));
        writeBytes(p, b);
        return p;
    };
    QByteArray noData = makeWav();
    noData.truncate(44); // the "data" chunk's header, none of its bytes

    struct Case {
        QString path;
        std::string reason; // the message's second line
        bool exact;         // false: the line starts so (the format's name is libsndfile's)
    };
    const Case cases[] = {
        {written("clap.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 6),
         "unsupported format: 6 channels of 64-bit float", true},
        {written("law.wav", SF_FORMAT_WAVEX | SF_FORMAT_ALAW, 1), "unsupported format: mono A-Law",
         true},
        {rig.wav("adpcm.wav", {.bits = 4, .formatTag = 2}),
         "unsupported format: compressed WAV (format tag 0x0002)", true},
        {written("opus.ogg", SF_FORMAT_OGG | SF_FORMAT_OPUS, 1, 48000),
         "unsupported format: mono Opus", true},
        {written("voice.au", SF_FORMAT_AU | SF_FORMAT_PCM_16, 1), "unsupported format: ", false},
        {rig.path("notes.wav"), "unsupported format: not a WAV, FLAC, Ogg Vorbis or AIFF file",
         true},
        {[&] {
             const QString p = rig.path("nodata.wav");
             writeBytes(p, noData);
             return p;
         }(),
         "file is damaged: no sound data", true},
        {cut(rig.wav("empty.wav"), 0), "file is damaged: the file is empty", true},
        {cut(rig.wav("short.wav"), 30), "file is damaged: the \"fmt \" chunk is cut short", true},
        // Extensible without its extension: the check passes it, libsndfile cannot read it.
        {rig.wav("bare.wav", {.formatTag = 0xFFFE}),
         "file is damaged: the WAV data cannot be decoded", true},
        {cut(written("cut.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1), 20),
         "file is damaged: the FLAC data cannot be decoded", true},
        {spoiled(written("noise.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2), 4),
         "file is damaged: the FLAC data cannot be decoded", true},
        {cut(written("cut.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1), 40),
         "file is damaged: the Ogg data cannot be decoded", true},
        // Found by the fuzzer: a Vorbis header refused half read (libsndfile leaves a few
        // kilobytes of its Vorbis state unreleased on that path).
        {QStringLiteral(STEPLOOM_TEST_DATA "/fuzz/sample_decoder/bad_vorbis_header.ogg"),
         "file is damaged: the Ogg data cannot be decoded", true},
        {cut(written("cut.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1), 30),
         "file is damaged: the AIFF data cannot be decoded", true},
    };
    writeBytes(rig.path("notes.wav"), "These are my notes, not a sample.");

    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("kick.wav"), 1));
    rig.engine.vars.Modified.store(0);
    rig.buffers.log.clear();
    for (const Case& c : cases) {
        const QString name = FileNameOf(c.path);
        SCOPED_TRACE(name.toStdString());
        rig.prompts.shown.clear();
        EXPECT_FALSE(rig.samples.OpenWaveFile(c.path, 1));
        ASSERT_EQ(rig.prompts.shown.size(), 1u);
        const std::string& text = rig.prompts.shown[0].text;
        const std::string first = "Unable to open the file " + name.toStdString() + "\n";
        if (c.exact) {
            EXPECT_EQ(text, first + c.reason);
        } else {
            EXPECT_EQ(text.rfind(first + c.reason, 0), 0u) << text;
            EXPECT_GT(text.size(), first.size() + c.reason.size()) << text;
        }
        EXPECT_EQ(rig.prompts.shown[0].title, "Tonnika - StepLoom");
        EXPECT_EQ(rig.prompts.shown[0].icon, PromptIcon::Warning);
        // Nothing the user had is lost.
        EXPECT_EQ(rig.samples.slot(1).name, QStringLiteral("kick"));
        EXPECT_EQ(rig.samples.slot(1).path, rig.path("kick.wav"));
        EXPECT_TRUE(rig.buffers.hasBuffer(1));
        EXPECT_TRUE(rig.buffers.log.empty());
        EXPECT_FALSE(rig.engine.modified());
        // The project reader refuses the same files without a word.
        EXPECT_FALSE(rig.samples.loadForProject(c.path, 1));
        EXPECT_EQ(rig.prompts.shown.size(), 1u);
    }
}

// A project stores only the samples' paths: a project with FLAC, Ogg and extensible WAV
// samples reloads them all, and saving it again writes the same bytes.
TEST(SampleFormats, AProjectReloadsSamplesOfEveryKind) {
    ProjectRig a;
    const struct {
        const char* file;
        int format;
        int channels;
    } kinds[] = {{"snare.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2},
                 {"hat.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1},
                 {"clap.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_32, 1},
                 {"crash.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 6}};
    for (int t = 0; t < 4; ++t) {
        const QString p = a.path(QString::fromLatin1(kinds[t].file));
        ASSERT_TRUE(writeSample(p, kinds[t].format, kinds[t].channels, 44100));
        ASSERT_TRUE(a.samples.OpenWaveFile(p, t));
        storeWord(a.engine.store.WaveTriggers[t * 3][t], WaveCell{-1});
    }
    const QString project = a.path("kit.slf");
    ASSERT_TRUE(a.file.WriteProject(project));
    const QByteArray saved = readBytes(project);
    for (int t = 0; t < 4; ++t) {
        QByteArray field = a.samples.slot(t).path.toLatin1();
        field.append(QByteArray(ProjectLayout::PathField - field.size(), '\0'));
        EXPECT_EQ(saved.mid(ProjectLayout::Paths + t * ProjectLayout::PathField,
                            ProjectLayout::PathField),
                  field)
            << kinds[t].file;
    }

    ProjectRig b;
    ASSERT_TRUE(b.file.ReadProject(project, 0));
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(b.samples.slot(t).path, a.samples.slot(t).path) << kinds[t].file;
        EXPECT_TRUE(b.buffers.hasBuffer(t)) << kinds[t].file;
        EXPECT_EQ(b.engine.store.WaveTriggers[t * 3][t], -1) << kinds[t].file;
    }
    const QString again = b.path("again.slf");
    ASSERT_TRUE(b.file.WriteProject(again));
    EXPECT_TRUE(readBytes(again) == saved);
}
