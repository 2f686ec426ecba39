/*
 * Checks how piano controls move between the piano and the settings store. Keys that are missing
 * reset a control to its default. Saved values come back on the next load. A value the piano
 * refuses leaves the control as it was. Stored texts are read as rounded numbers. The file also
 * checks the instrument-name, speaker-volume and sustain helpers, and checks that OpenPiano reads
 * the chords file and the settings and takes MIDI, while ClosePiano releases MIDI and writes the
 * controls back.
 */
#include "files/SettingsStore.h"
#include "piano/PianoSettings.h"
#include "PianoRig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;
using steploom::test::PianoRig;

TEST(PianoSettings, MissingValuesGiveTheDefaults) {
    QTemporaryDir dir;
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    PianoRig rig;
    // Non-default values are set first, so the checks below prove that loading from an empty store
    // puts the defaults back rather than leaving these values in place.
    rig.piano.setInstrument(7);
    rig.piano.setReverb(false);
    LoadPianoSettings(store, rig.piano);
    const PianoControls& c = rig.piano.controls();
    EXPECT_EQ(c.instrument, 0);
    EXPECT_EQ(c.altInstrument, 25);
    EXPECT_EQ(c.volume, 100);
    EXPECT_EQ(c.octaveOption, 2);
    EXPECT_TRUE(c.reverb);
    EXPECT_FALSE(c.drums);
}

TEST(PianoSettings, SavedValuesComeBackAndRefusedOnesLeaveTheControl) {
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("s.ini"));
    {
        SettingsStore store(ini);
        PianoRig rig;
        // The custom chord line adds a chord beyond the built-in ones, so chord 15 exists and
        // setChord(15) is taken. The same line is set again before loading, so the loaded 15 is
        // accepted too.
        rig.piano.setCustomChords({QString(40, QLatin1Char('x')) + QStringLiteral("C x")});
        rig.piano.setTone(-5);
        rig.piano.setChordDelay(150);
        rig.piano.setDxVolume(-1000);
        rig.piano.setVolume(110);
        rig.piano.setInstrument(40);
        rig.piano.setAltInstrument(118);
        rig.piano.setChord(15);
        rig.piano.setSongSlot(3);
        rig.piano.setRobotSlot(7);
        rig.piano.setOctaveOption(4);
        rig.piano.setDrums(true);
        rig.piano.setShowKeys(true);
        rig.piano.setReverb(false);
        rig.piano.setAdvanced(true);
        SavePianoSettings(store, rig.piano);
        // Chord delay is stored as whole milliseconds and reported by ChordDelay() in seconds, so
        // the 150 written here reads back below as 0.15.
        EXPECT_EQ(store.GetSetting(QStringLiteral("chorddelay"), {}), QStringLiteral("150"));
    }
    {
        SettingsStore store(ini);
        PianoRig rig;
        rig.piano.setCustomChords({QString(40, QLatin1Char('x')) + QStringLiteral("C x")});
        LoadPianoSettings(store, rig.piano);
        const PianoControls& c = rig.piano.controls();
        EXPECT_EQ(c.tone, -5);
        EXPECT_DOUBLE_EQ(rig.piano.ChordDelay(), 0.15);
        EXPECT_EQ(c.dxVolume, -1000);
        EXPECT_EQ(c.volume, 110);
        EXPECT_EQ(c.instrument, 40);
        EXPECT_EQ(c.altInstrument, 118);
        EXPECT_EQ(c.chord, 15);
        EXPECT_EQ(c.songSlot, 3);
        EXPECT_EQ(c.robotSlot, 7);
        EXPECT_EQ(c.octaveOption, 4);
        EXPECT_TRUE(c.drums && c.showKeys && c.advanced);
        EXPECT_FALSE(c.reverb);
    }
    {
        SettingsStore store(ini);
        // These values are written over the saved file. Volume 500 is refused, so the fresh rig
        // keeps its 100. Tone 2.5 rounds to 2. Octave 3.5abc reads its leading number as 4. Drums
        // 7 does not count as true.
        store.SaveSetting(QStringLiteral("volume"), QStringLiteral("500"));
        store.SaveSetting(QStringLiteral("tone"), QStringLiteral("2.5"));
        store.SaveSetting(QStringLiteral("Octave"), QStringLiteral("3.5abc"));
        store.SaveSetting(QStringLiteral("Drums"), QStringLiteral("7"));
        PianoRig rig; // no custom chords this time: "AutoChord" 15 does not exist
        LoadPianoSettings(store, rig.piano);
        const PianoControls& c = rig.piano.controls();
        EXPECT_EQ(c.volume, 100);
        EXPECT_EQ(c.tone, 2);
        EXPECT_EQ(c.octaveOption, 4);
        // Without custom chords, the stored chord 15 is refused and the control stays at 0.
        EXPECT_EQ(c.chord, 0);
        EXPECT_FALSE(c.drums);
    }
}

TEST(PianoSettings, StoredNumbersReadLikeTheirTexts) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"12", 12},   {" -7", -7},  {"2.5", 2},  {"3.5", 4}, {"7x", 7},
                 {"abc", 0},   {"", 0},      {"99999999999", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(StoredNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(PianoSounds, ControlRules) {
    EXPECT_EQ(PianoInstrumentName(0), QStringLiteral("Grand Piano"));
    EXPECT_EQ(PianoInstrumentName(67), QStringLiteral("Baritonoe Sax"));
    EXPECT_EQ(PianoInstrumentName(127), QStringLiteral("Gun Shot"));
    // Speaker volume maps -5000..5000 linearly onto 0..100. For example, (0 + 5000) / 100 = 50 and
    // (-4900 + 5000) / 100 = 1.
    EXPECT_EQ(SpeakerVolumePercent(0), 50);
    EXPECT_EQ(SpeakerVolumePercent(-5000), 0);
    EXPECT_EQ(SpeakerVolumePercent(5000), 100);
    EXPECT_EQ(SpeakerVolumePercent(-4900), 1);
    EXPECT_TRUE(IsSustainProgram(40));
    EXPECT_FALSE(IsSustainProgram(0));
    EXPECT_FALSE(IsSustainProgram(98));
}

TEST(PianoSettings, OpeningThePianoReadsTheChordsFileAndTheSettings) {
    QTemporaryDir dir;
    QFile chords(dir.filePath(QStringLiteral("chords.txt")));
    ASSERT_TRUE(chords.open(QIODevice::WriteOnly));
    chords.write(QByteArray(40, 'n') + "C x\n");
    chords.close();
    SettingsStore store(dir.filePath(QStringLiteral("s.ini")));
    store.SaveSetting(QStringLiteral("AutoChord"), QStringLiteral("15"));
    PianoRig rig;
    // AltInstrument is not in the store, so opening the piano brings it back to its default 25
    // over the 3 set here.
    rig.piano.setAltInstrument(3);
    OpenPiano(rig.piano, store, dir.path());
    // The single line in chords.txt brings the chord count to 16, which lets the stored AutoChord
    // 15 be accepted.
    EXPECT_EQ(rig.piano.chordCount(), 16);
    EXPECT_EQ(rig.piano.controls().chord, 15);
    EXPECT_EQ(rig.piano.controls().altInstrument, 25);
    EXPECT_TRUE(rig.piano.midiTaken());
    rig.piano.setVolume(80);
    // Closing releases MIDI and saves the controls, so the volume set after opening is found in
    // the store afterwards.
    ClosePiano(rig.piano, store);
    EXPECT_FALSE(rig.piano.midiTaken());
    EXPECT_EQ(store.GetSetting(QStringLiteral("volume"), {}), QStringLiteral("80"));
}
