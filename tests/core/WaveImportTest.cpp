/*
 * Exercises WAV import from header check to loaded slot. CheckWaveData and CheckWaveFile validate
 * headers into a WaveFile, and SampleDecoder turns the sound data into 16-bit PCM.
 * WaveSlots::OpenWaveFile, DropSamples and deleteSample drive the whole path: they set the mixer's
 * wave controls, load sound buffers and show refusals through ScriptedPrompts. Most tests use a
 * ProjectRig whose RecordingSoundBuffers log each buffer operation, while one swaps in a device
 * that refuses every load. Byte-level cases are built with makeWav and the patched helper, which
 * overwrites single header fields.
 */
#include "FileTestSupport.h"

#include "files/SampleDecoder.h"
#include "files/WaveFile.h"
#include "audio/WavWriter.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace steploom;
using namespace steploom::test;

namespace {

using Op = RecordingSoundBuffers::Op;

// Counts log entries of one operation on one slot, so a test can tell how many loads each slot
// received.
int countOps(const RecordingSoundBuffers& b, Op op, int slot) {
    return static_cast<int>(std::count_if(b.log.begin(), b.log.end(),
                                          [&](auto& e) { return e.op == op && e.slot == slot; }));
}

// Writes value little-endian into width bytes from offset at of a copy, and at + width must stay
// inside the array. For example, width 4 and 0xFFFFFFF0 at 40 puts bytes F0 FF FF FF there.
QByteArray patched(QByteArray bytes, qsizetype at, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i)
        bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

} // namespace

TEST(WaveImport, FrequencyControlFollowsTheSampleRate) {
    struct Case {
        std::uint32_t rate;
        int value;
        const char* label;
    };
    // The control value is the rate divided by ten, and the label prints it times ten in five
    // digits: 44100 gives 4410. 96000 is brought down to 4800, 500 is raised to 100 ("01000 Hz"),
    // and 11025 loses its last digit to 1102, shown as 11020.
    const Case cases[] = {{44100, 4410, "44100 Hz"}, {48000, 4800, "48000 Hz"},
                          {8000, 800, "08000 Hz"},   {96000, 4800, "48000 Hz"},
                          {500, 100, "01000 Hz"},    {11025, 1102, "11020 Hz"}};
    for (const Case& c : cases) {
        ProjectRig rig;
        ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("kick.wav", {.rate = c.rate}), 4)) << c.rate;
        const TrackMixer& m = rig.engine.mixer;
        EXPECT_EQ(m.waveFrequency(4), c.value) << c.rate;
        EXPECT_EQ(TrackMixer::FrequencyLabel(m.waveFrequency(4)), c.label) << c.rate;
        // A fresh load sets volume 100, enables the controls and marks the project modified, and
        // the slot takes the file's stem as its name.
        EXPECT_EQ(m.waveVolume(4), 100);
        EXPECT_TRUE(m.waveControlsEnabled(4));
        EXPECT_TRUE(rig.engine.modified());
        EXPECT_EQ(rig.samples.slot(4).name, QStringLiteral("kick"));
        EXPECT_EQ(rig.samples.slot(4).path, rig.path("kick.wav"));
        EXPECT_TRUE(rig.buffers.hasBuffer(4));
        EXPECT_TRUE(rig.prompts.shown.empty());
    }
}

TEST(WaveImport, CheckAcceptsPcmAndFloatAndBoundsEverySizeByTheFile) {
    const QByteArray plain = makeWav();
    // fmt record 22 bytes from offset 20; the "data" chunk header at 36.
    QByteArray dataFirst = "RIFF";
    // A file whose data chunk comes before fmt. The RIFF size 40 counts WAVE, the data header with
    // its 4 bytes, and the fmt header with a 16-byte record copied from plain.
    appendLe(dataFirst, 4 + 8 + 4 + 8 + 16, 4);
    dataFirst += "WAVEdata";
    appendLe(dataFirst, 4, 4);
    dataFirst += "abcdfmt ";
    appendLe(dataFirst, 16, 4);
    dataFirst += plain.mid(20, 16);
    // A 3-byte JUNK chunk, followed by one pad byte, placed in front of a whole valid file, which
    // must still be found and accepted.
    QByteArray junkFirst = "JUNK";
    appendLe(junkFirst, 3, 4);
    junkFirst += "xyz";
    junkFirst += '\0'; // pad byte
    junkFirst += plain;

    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    // Sizes that run past the end of the file are accepted for RIFF and data but refused for fmt.
    // A RIFF size of zero, a record cut at 41 bytes, and a 44-byte file with no sound bytes are
    // refused.
    const Case cases[] = {
        {"16-bit mono", plain, true},
        {"8-bit mono", makeWav({.bits = 8}), true},
        {"16-bit stereo", makeWav({.channels = 2}), true},
        {"18-byte format chunk", makeWav({.fmtSize = 18}), true},
        {"odd chunk before RIFF, padded", junkFirst, true},
        {"data size beyond the file", patched(plain, 40, 0xFFFFFFF0u, 4), true},
        {"RIFF size beyond the file", patched(plain, 4, 0xFFFFFFFFu, 4), true},
        {"IEEE float", makeWav({.bits = 32, .formatTag = 3}), true},
        {"ADPCM", makeWav({.bits = 4, .formatTag = 2}), false},
        {"not RIFF", patched(plain, 0, 0x46464952u + 1, 4), false},
        {"not WAVE", patched(plain, 8, 0x45564157u + 1, 4), false},
        {"empty data", makeWav({.frames = 0}), false},
        {"no data after fmt", dataFirst, false},
        {"format record cut short", plain.left(20 + 21), false},
        {"header only", plain.left(12), false},
        {"data chunk without bytes", plain.left(44), false},
        {"fmt size beyond the file", patched(plain, 16, 0xFFFFFFF0u, 4), false},
        {"RIFF size zero", patched(plain, 4, 0, 4), false},
        {"empty file", QByteArray(), false},
    };
    for (const Case& c : cases) {
        QBuffer device;
        device.setData(c.bytes);
        ASSERT_TRUE(device.open(QIODevice::ReadOnly));
        WaveFile wave;
        EXPECT_EQ(CheckWaveData(device, wave), c.accepted) << c.name;
        if (c.accepted) {
            // dataAvailable must be limited to what the file holds, even when the data size field
            // claims almost 4 GiB.
            EXPECT_LE(wave.dataOffset + wave.dataAvailable, c.bytes.size()) << c.name;
            PcmSound sound;
            // Decoding reuses the same device after the check, so every accepted header must also
            // decode to some data.
            const SampleDecodeResult decoded = SampleDecoder::decode(device, sound);
            EXPECT_TRUE(decoded.ok()) << c.name << ": " << decoded.reasonLine();
            EXPECT_FALSE(sound.data.empty()) << c.name;
        }
    }
}

TEST(WaveImport, RefusedFilesShowAMessageAndLeaveTheSlot) {
    ProjectRig rig;
    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("kick.wav"), 1));
    // The first load succeeds. Clearing the modified flag and the buffer log lets the refusal
    // below show that it touches neither.
    rig.engine.vars.Modified.store(0);
    rig.buffers.log.clear();

    // A compressed format is refused with a two-line message naming the file and the format tag,
    // and the slot keeps kick and its buffer.
    EXPECT_FALSE(rig.samples.OpenWaveFile(rig.wav("adpcm.wav", {.bits = 4, .formatTag = 2}), 1));
    ASSERT_EQ(rig.prompts.shown.size(), 1u);
    EXPECT_EQ(rig.prompts.shown[0].text, "Unable to open the file adpcm.wav\n"
                                         "unsupported format: compressed WAV (format tag 0x0002)");
    EXPECT_EQ(rig.prompts.shown[0].title, "Tonnika - StepLoom");
    EXPECT_EQ(rig.prompts.shown[0].icon, PromptIcon::Warning);
    EXPECT_EQ(rig.samples.slot(1).name, QStringLiteral("kick"));
    EXPECT_TRUE(rig.buffers.hasBuffer(1));
    EXPECT_TRUE(rig.buffers.log.empty());
    EXPECT_FALSE(rig.engine.modified());

    // A file that cannot be read at all: one line. A Windows path names the file by its last
    // part.
    EXPECT_FALSE(rig.samples.OpenWaveFile("C:\\Samples\\missing.wav", 1));
    // Only one line this time, with no reason line, and the slot's buffer stays.
    ASSERT_EQ(rig.prompts.shown.size(), 2u);
    EXPECT_EQ(rig.prompts.shown[1].text, "Unable to open the file missing.wav");
    EXPECT_TRUE(rig.buffers.hasBuffer(1));
}

namespace {

// A sound device that refuses every buffer.
class RefusingSoundBuffers final : public SoundBuffers {
public:
    // Every load fails, and release records its slot so the test can check that the slot was
    // freed.
    bool load(int, const PcmSound&) override { return false; }
    void release(int slot) override { released.push_back(slot); }
    bool hasBuffer(int) const override { return false; }
    void stop(int, Nanos) override {}
    void rewind(int, Nanos) override {}
    void play(int, Nanos) override {}
    void setVolume(int, int) override {}
    void setFrequency(int, int) override {}
    std::vector<int> released;
};

} // namespace

TEST(WaveImport, ARefusedSoundBufferLeavesTheSlotWithoutOne) {
    QTemporaryDir dir;
    VirtualTimerService timers;
    RefusingSoundBuffers buffers;
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots samples{engine, prompts};
    const QString path = dir.filePath(QStringLiteral("surround.wav"));
    ASSERT_TRUE(writeBytes(path, makeWav({.channels = 6})));

    // With the buffer refused, the slot is released once and left empty, the project is not marked
    // modified, and the message is the buffer one.
    EXPECT_FALSE(samples.OpenWaveFile(path, 3));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Unable to create sound buffer.");
    EXPECT_EQ(buffers.released, std::vector<int>{3});
    EXPECT_FALSE(samples.slot(3).holdsSample());
    EXPECT_FALSE(engine.modified());
}

TEST(WaveImport, TwentyFourBitSamplesAreRoundedToSixteen) {
    // Two channels of two frames give four 24-bit samples, decoded to eight bytes of 16-bit
    // output.
    QByteArray bytes = makeWav({.channels = 2, .bits = 24, .frames = 2});
    QBuffer device;
    device.setData(bytes);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    PcmSound sound;
    ASSERT_TRUE(SampleDecoder::decode(device, sound).ok());
    EXPECT_EQ(sound.bitsPerSample, 16);
    EXPECT_EQ(sound.channels, 2);
    ASSERT_EQ(sound.data.size(), 8u);
    // Sound bytes start after makeWav's 44-byte header.
    const QByteArray data = bytes.mid(44);
    for (int s = 0; s < 4; ++s) {
        const auto b = [&](int i) { return static_cast<std::uint8_t>(data[3 * s + i]); };
        // The three little-endian bytes go into the top of a 32-bit word, and the arithmetic shift
        // by 8 sign-extends them.
        const auto v24 = static_cast<std::int32_t>(static_cast<std::uint32_t>(b(0)) << 8 |
                                                   static_cast<std::uint32_t>(b(1)) << 16 |
                                                   static_cast<std::uint32_t>(b(2)) << 24) >>
                         8;
        // Divides by 256, rounds to nearest and clamps: 8388607 gives 32767.996, which rounds to
        // 32768 and clamps to 32767.
        const long expected = std::clamp<long>(std::lrint(v24 / 256.0), -32768, 32767);
        EXPECT_EQ(static_cast<std::int16_t>(sound.data[2 * s] | sound.data[2 * s + 1] << 8),
                  expected)
            << "sample " << s;
    }
}

TEST(WaveImport, DroppingThreeFilesOnSlotSixLoadsTwo) {
    ProjectRig rig;
    const QStringList files{rig.wav("a.wav"), rig.wav("b.wav"), rig.wav("c.wav")};
    // Files fill consecutive slots from 6. With no slot after 7, c.wav is left out without a
    // prompt.
    rig.samples.DropSamples(6, files);
    EXPECT_EQ(rig.samples.slot(6).name, QStringLiteral("a"));
    EXPECT_EQ(rig.samples.slot(7).name, QStringLiteral("b"));
    for (int s = 0; s < 6; ++s)
        EXPECT_FALSE(rig.samples.slot(s).holdsSample());
    EXPECT_EQ(countOps(rig.buffers, Op::Load, 6) + countOps(rig.buffers, Op::Load, 7), 2);
    EXPECT_TRUE(rig.prompts.shown.empty());

    const auto logged = rig.buffers.log.size();
    rig.samples.DropSamples(8, files); // beyond the last slot: nothing
    // No buffer operation logged means nothing was loaded or released.
    EXPECT_EQ(rig.buffers.log.size(), logged);
}

TEST(WaveImport, DeleteClearsTheTrackInEveryPattern) {
    ProjectRig rig;
    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("kick.wav"), 2));
    ASSERT_TRUE(rig.samples.OpenWaveFile(rig.wav("hat.wav"), 3));
    rig.engine.mixer.setWaveVolume(2, 40);
    // Triggers for both tracks in rows spread up to 1599.
    for (const int row : {0, 5, 800, 1599}) {
        storeWord(rig.engine.store.WaveTriggers[row][2], WaveCell{-1});
        storeWord(rig.engine.store.WaveTriggers[row][3], WaveCell{-1});
    }
    rig.engine.vars.Modified.store(0);

    rig.samples.deleteSample(2);

    // Every row of track 2 must read zero afterwards, while track 3 keeps its trigger.
    for (int row = 0; row < Rows; ++row)
        ASSERT_EQ(rig.engine.store.WaveTriggers[row][2], 0) << row;
    EXPECT_EQ(rig.engine.store.WaveTriggers[1599][3], -1);
    EXPECT_FALSE(rig.samples.slot(2).holdsSample());
    EXPECT_TRUE(rig.samples.slot(2).path.isEmpty());
    EXPECT_FALSE(rig.buffers.hasBuffer(2));
    // The mixer returns to volume 100 and frequency 2205 and disables the controls, replacing the
    // volume 40 set above.
    EXPECT_EQ(rig.engine.mixer.waveVolume(2), 100);
    EXPECT_EQ(rig.engine.mixer.waveFrequency(2), 2205);
    EXPECT_FALSE(rig.engine.mixer.waveControlsEnabled(2));
    EXPECT_TRUE(rig.engine.modified());
    EXPECT_TRUE(rig.samples.slot(3).holdsSample());
}

// A short mono sample (the demo's clap) written beside the recorder reads back unchanged.
TEST(WaveImport, MonoSampleWrittenByTheProgramReadsBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("clap.wav"));
    // Includes zero, plus and minus one, and both 16-bit extremes, so sign and byte order are both
    // checked.
    const std::vector<std::int16_t> samples{0, 1, -1, 32767, -32768, 1234};
    ASSERT_TRUE(WriteMonoWav(QFile::encodeName(path).toStdString(), 22050, samples));
    WaveFile wave;
    ASSERT_TRUE(CheckWaveFile(path, &wave));
    EXPECT_EQ(wave.channels, 1);
    EXPECT_EQ(wave.samplesPerSec, 22050u);
    // 22050 frames per second times 2 bytes per mono 16-bit frame, and six samples make 12 data
    // bytes.
    EXPECT_EQ(wave.avgBytesPerSec, 44100u);
    EXPECT_EQ(wave.blockAlign, 2);
    EXPECT_EQ(wave.bitsPerSample, 16);
    EXPECT_EQ(wave.dataSize, 12u);
    PcmSound sound;
    ASSERT_TRUE(SampleDecoder::decodeFile(path, sound).ok());
    ASSERT_EQ(sound.data.size(), 12u);
    // Reassembles each little-endian byte pair into a signed sample.
    for (std::size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ(static_cast<std::int16_t>(sound.data[2 * i] | sound.data[2 * i + 1] << 8),
                  samples[i]);
}
