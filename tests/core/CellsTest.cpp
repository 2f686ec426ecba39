/*
 * Tests that kit and synth cells pack MIDI messages into 32-bit words, that the pattern store
 * clears and bounds-checks its grids, and that the track mixer enforces value ranges. The word
 * bytes are, in memory order, status, key, velocity and a zero byte. The mixer's kit and synth
 * setters rewrite every set cell of a track in all patterns at once and leave empty cells empty.
 * Its other setters send a program change, forward wave settings to the sound buffers, or set
 * mutes without marking the project modified.
 */
#include "EngineRig.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace steploom;
using steploom::test::EngineRig;

namespace {
// Copies the word's four bytes in host order; the expected arrays below assume a little-endian
// host, where byte 0 is the MIDI status.
std::array<std::uint8_t, 4> bytes(std::int32_t w) {
    std::array<std::uint8_t, 4> b;
    std::memcpy(b.data(), &w, 4);
    return b;
}
} // namespace

TEST(Cells, KitAndSynthWordsHoldTheMidiBytesAndTheNoteReadsBack) {
    KitCell k;
    MakeKitCell(k, 36, 100);
    // 0x99 is a note-on for channel index 9, key 36 is 0x24 and velocity 100 is 0x64; the note-off
    // 0x89 carries velocity 0.
    EXPECT_EQ(bytes(k.noteOn), (std::array<std::uint8_t, 4>{0x99, 0x24, 0x64, 0x00}));
    EXPECT_EQ(bytes(k.noteOff), (std::array<std::uint8_t, 4>{0x89, 0x24, 0x00, 0x00}));
    // The same bytes read as one number: 0x00642499 = 100*65536 + 36*256 + 153 = 6562969, and
    // 0x2489 = 9353.
    EXPECT_EQ(k.noteOn, 6562969);
    EXPECT_EQ(k.noteOff, 9353);

    SynthCell s{};
    MakeSynthCell(s, 3, 60, 100);
    // A synth cell takes its channel from the track number, so track 3 gives note-on status 0x93
    // and note-off status 0x83.
    EXPECT_EQ(bytes(s.noteOn), (std::array<std::uint8_t, 4>{0x93, 0x3C, 0x64, 0x00}));
    EXPECT_EQ(bytes(s.noteOff), (std::array<std::uint8_t, 4>{0x83, 0x3C, 0x00, 0x00}));
    EXPECT_EQ(NoteOfSynthCell(3, s), 60);
    // The note reads back for every track and for the edge keys 0 and 127, even with velocity 0.
    for (int track = 0; track < Tracks; ++track)
        for (int note : {0, 1, 64, 127}) {
            MakeSynthCell(s, track, note, 0);
            EXPECT_EQ(NoteOfSynthCell(track, s), note);
        }
}

TEST(PatternStore, NewProjectDefaults) {
    EngineRig rig;
    PatternStore& st = rig.engine->store;
    // Marks cells in the last row and last track so that clear() is shown to reach the far ends of
    // each grid.
    st.KitCells[5][2].noteOn = 1;
    st.SynthCells[1599][7] = {1, 2, 3.0f};
    st.WaveTriggers[0][15] = -1;
    st.SongArrangement[499] = 7;
    st.clear();
    for (int r = 0; r < Rows; ++r)
        for (int t = 0; t < Tracks; ++t) {
            // A cleared synth cell keeps a length of 1.0 steps, not 0.
            ASSERT_EQ(st.SynthCells[r][t].length, 1.0f);
            ASSERT_FALSE(IsSet(st.SynthCells[r][t]));
            ASSERT_FALSE(IsSet(st.KitCells[r][t]));
        }
    EXPECT_EQ(st.WaveTriggers[0][15], 0);
    EXPECT_EQ(st.SongArrangement[499], 0);
    // The default description uses a 1-based, three-digit number followed by a trailing blank.
    EXPECT_EQ(st.description(0), "Pattern 001 ");
    EXPECT_EQ(st.description(99), "Pattern 100 ");
    // The accessors return null out of range; wave(1599, 15) is accepted while synth(0, 8) is
    // refused, so the wave grid has more columns than the synth grid.
    EXPECT_EQ(st.kit(1600, 0), nullptr);
    EXPECT_EQ(st.synth(0, 8), nullptr);
    EXPECT_EQ(st.wave(-1, 0), nullptr);
    EXPECT_NE(st.wave(1599, 15), nullptr);
}

TEST(TrackMixer, KitVolumeAndInstrumentRewriteEverySetCellOfTheTrackInAllPatterns) {
    EngineRig rig;
    Engine& e = *rig.engine;
    for (int row : {0, 17, 1599})
        MakeKitCell(e.store.KitCells[row][2], 38, 100);
    MakeKitCell(e.store.KitCells[3][1], 37, 100); // other track untouched

    EXPECT_TRUE(e.mixer.setKitVolume(2, 90));
    for (int row : {0, 17, 1599}) {
        // Byte 2 is the velocity, and 90 is 0x5A; the note-off keeps key 38 because volume never
        // changes it.
        EXPECT_EQ(bytes(e.store.KitCells[row][2].noteOn)[2], 0x5A);
        EXPECT_EQ(e.store.KitCells[row][2].noteOff, KitNoteOffWord(38));
    }
    EXPECT_EQ(e.store.KitCells[1][2].noteOn, 0); // empty cells stay empty
    EXPECT_EQ(e.store.KitCells[1][2].noteOff, 0);
    EXPECT_TRUE(e.modified());

    // The instrument rewrite keeps the velocity of 90 set just before it.
    EXPECT_TRUE(e.mixer.setKitInstrument(2, 81));
    EXPECT_EQ(e.store.KitCells[1599][2].noteOn, KitNoteOnWord(81, 90));
    EXPECT_EQ(e.store.KitCells[1599][2].noteOff, KitNoteOffWord(81));
    // The cell on track 1 still holds what it was made with.
    EXPECT_EQ(e.store.KitCells[3][1].noteOn, KitNoteOnWord(37, 100));
}

TEST(TrackMixer, SynthVolumeRewriteKeepsNoteAndChannel) {
    EngineRig rig;
    Engine& e = *rig.engine;
    MakeSynthCell(e.store.SynthCells[40][5], 5, 72, 100);
    EXPECT_TRUE(e.mixer.setSynthVolume(5, 7));
    EXPECT_EQ(e.store.SynthCells[40][5].noteOn, SynthNoteOnWord(5, 72, 7));
    EXPECT_EQ(NoteOfSynthCell(5, e.store.SynthCells[40][5]), 72);
}

TEST(TrackMixer, SettersRefuseOutOfRangeValuesAndOwnTheirEffects) {
    EngineRig rig;
    Engine& e = *rig.engine;
    TrackMixer& m = e.mixer;
    struct Case {
        // A pointer to a member function lets one table cover every setter; each case is applied
        // to track 0.
        bool (TrackMixer::*set)(int, int);
        int value;
        bool accepted;
    };
    const Case cases[] = {
        {&TrackMixer::setKitInstrument, 34, false}, {&TrackMixer::setKitInstrument, 35, true},
        {&TrackMixer::setKitInstrument, 81, true},  {&TrackMixer::setKitInstrument, 82, false},
        {&TrackMixer::setKitVolume, -1, false},     {&TrackMixer::setKitVolume, 127, true},
        {&TrackMixer::setKitVolume, 128, false},    {&TrackMixer::setSynthProgram, 128, false},
        {&TrackMixer::setSynthVolume, 128, false},  {&TrackMixer::setWaveVolume, 101, false},
        {&TrackMixer::setWaveFrequency, 99, false}, {&TrackMixer::setWaveFrequency, 100, true},
        {&TrackMixer::setWaveFrequency, 4800, true}, {&TrackMixer::setWaveFrequency, 4801, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ((m.*c.set)(0, c.value), c.accepted) << c.value;
    EXPECT_FALSE(m.setKitVolume(8, 10));
    // The cases run in order, so the refused 4801 leaves the last accepted value, 4800, in place.
    EXPECT_EQ(m.waveFrequency(0), 4800);

    // A program change goes out at once; an unchanged value sends nothing.
    rig.log->clear();
    // The repeated call still returns true but sends nothing, so only one program change is
    // logged.
    EXPECT_TRUE(m.setSynthProgram(3, 40));
    EXPECT_TRUE(m.setSynthProgram(3, 40));
    ASSERT_EQ(rig.midi().size(), 1u);
    // 0xC3 is a program change on channel 3, with the program in the second byte: 0xC3 + 40*256 =
    // 10435.
    EXPECT_EQ(rig.midi()[0].word, 0xC3u + 40 * 0x100);

    // Wave settings reach the sound buffer: volume in hundredths of a dB, frequency in Hz.
    rig.buffers.loaded[1] = true;
    m.setWaveVolume(1, 50);
    m.setWaveFrequency(1, 2000);
    ASSERT_GE(rig.buffers.log.size(), 2u);
    // Volume 50 becomes 50*60 - 6000 = -3000, so 100 maps to 0 and 0 maps to -6000; frequency 2000
    // reaches the buffer as 20000.
    EXPECT_EQ(rig.buffers.log[rig.buffers.log.size() - 2].value, 50 * 60 - 6000);
    EXPECT_EQ(rig.buffers.log.back().value, 20000);

    // Mutes do not mark the project modified; a wave mute stops the buffer.
    e.vars.Modified.store(0);
    rig.buffers.log.clear();
    m.setMute(MuteKind::Wave, 1, true);
    EXPECT_FALSE(e.modified());
    // A muted track reads -1, not 1.
    EXPECT_EQ(m.muteFlag(MuteKind::Wave, 1), -1);
    ASSERT_EQ(rig.buffers.log.size(), 1u);
    EXPECT_EQ(rig.buffers.log[0].op, RecordingSoundBuffers::Op::Stop);
}

TEST(TrackMixer, Labels) {
    // Volumes are zero-padded to three digits; frequencies are shown at ten times the setting,
    // zero-padded to five digits.
    EXPECT_EQ(TrackMixer::VolumeLabel(90), "090");
    EXPECT_EQ(TrackMixer::FrequencyLabel(2205), "22050 Hz");
    EXPECT_EQ(TrackMixer::FrequencyLabel(100), "01000 Hz");
}
