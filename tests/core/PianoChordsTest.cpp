#include "piano/PianoKeys.h"
#include "piano/PianoSounds.h"
#include "PianoRig.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace steploom;
using steploom::test::PianoRig;

namespace {

QString ChordLine(const char* name, const char* pattern) {
    return QString::fromLatin1(name).leftJustified(40, QLatin1Char(' ')) + QLatin1Char('C') +
           QString::fromLatin1(pattern);
}

} // namespace

TEST(PianoChords, BuiltInChordsOnTheirKeys) {
    struct Case {
        int chord, vk, shiftState;
        std::vector<int> notes;
    } cases[] = {
        {3, 'Q', 0, {48, 52, 55}},         // Major on O2C
        {3, 'Q', 1, {36, 40, 43}},         // with Shift an octave lower
        {1, 'C', 0, {72}},                 // Octave on O4C reaches no key
        {1, 'Q', 0, {48, 60}},             //   and on O2C the next C
        {2, 188, 0, {81, 37, 42}},         // C Major/A Minor on "," runs into the black keys
        {2, PianoRig::Tab, 0, {47, 50, 53}}, // Tab counts as "u"
        {10, 'Q', 0, {48, 52, 55, 58}},    // Dominant 7th
        {0, 'Q', 0, {48}},                 // Normal
    };
    for (const Case& c : cases) {
        PianoRig rig;
        ASSERT_TRUE(rig.piano.setChord(c.chord));
        if (c.shiftState)
            rig.press(PianoRig::Shift, 1);
        rig.press(c.vk, c.shiftState);
        EXPECT_EQ(rig.notesOn(), c.notes) << "chord " << c.chord << " key " << c.vk;
    }
    // The mouse plays position 27 the same way.
    PianoRig mouse;
    mouse.piano.setChord(2);
    mouse.piano.mousePressed(26);
    EXPECT_EQ(mouse.notesOn(), (std::vector<int>{81, 37, 42}));
}

TEST(PianoChords, CapsLockSilencesChordsUntilEveryKeyIsUp) {
    PianoRig rig;
    rig.piano.setChord(5); // Fifth
    rig.press(20);         // Caps Lock, held
    rig.tap('Q');
    EXPECT_EQ(rig.notesOn(), std::vector<int>{48});
    rig.release(20);
    EXPECT_FALSE(rig.piano.ChordsOff());
    rig.tap('Q');
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48, 48, 55}));
}

TEST(PianoChords, ShiftFKeysSelectChordsAndASecondPressTheLaterOnes) {
    PianoRig rig;
    rig.tap(113, 1); // Shift+F2
    EXPECT_EQ(rig.piano.controls().chord, 1);
    rig.tap(113, 1);
    EXPECT_EQ(rig.piano.chordTexts()[rig.piano.controls().chord],
              QStringLiteral("Diminished 7th"));
    rig.tap(115, 1); // Shift+F4 twice: no custom chord to go on to
    rig.tap(115, 1);
    EXPECT_EQ(rig.piano.controls().chord, 3);

    rig.piano.setCustomChords({ChordLine("Sus", "    x x")});
    rig.tap(115, 1);
    EXPECT_EQ(rig.piano.controls().chord, 15);
    rig.tap(115, 1);
    EXPECT_EQ(rig.piano.controls().chord, 3);
}

TEST(PianoChords, CustomChordDigitRepeatsItsNote) {
    PianoRig rig;
    rig.piano.setCustomChords({ChordLine("Trill", "3")});
    rig.piano.setChord(15);
    rig.press('Q');
    // Reverb leaves each strike ringing: four note-ons one semitone above O2C.
    EXPECT_EQ(rig.notesOn(), (std::vector<int>{48, 49, 49, 49, 49}));
    EXPECT_TRUE(rig.notesOff().empty());

    PianoRig dry;
    dry.piano.setReverb(false);
    dry.piano.setCustomChords({ChordLine("Trill", "3")});
    dry.piano.setChord(15);
    dry.press('Q');
    EXPECT_EQ(dry.notesOn(), (std::vector<int>{48, 49, 49, 49, 49}));
    EXPECT_EQ(dry.notesOff(), (std::vector<int>{49, 49, 49}));
}

TEST(PianoChords, CustomPatternsCountTheirWaits) {
    const QString line = ChordLine("Spread", "  x 1");
    const auto notes = ChordNotes(15, line, 'Q');
    ASSERT_EQ(notes.size(), 3u);
    EXPECT_EQ(notes[0].character, '3'); // three semitones above O2C: its D#
    EXPECT_EQ(notes[0].waits, 1);
    EXPECT_EQ(notes[2].waits, 3);
    // Beyond the end of ChordScale the presses still wait, but play nothing.
    const QString far = ChordLine("Far", "") + QString(81, QLatin1Char(' ')) + QLatin1Char('9');
    const auto past = ChordNotes(15, far, 'Q');
    EXPECT_TRUE(past.empty());
    EXPECT_TRUE(ChordNotes(15, line, 'a').empty()); // not a key character
    EXPECT_TRUE(ChordNotes(2, QString(), 'A').empty());
}

TEST(PianoChords, DelayedChordNotesComeOnTheClockWithoutBlocking) {
    PianoRig rig;
    rig.piano.setReverb(false);
    rig.piano.setChord(10);       // Dominant 7th: three added notes
    rig.piano.setChordDelay(200); // 0.2 s between notes
    rig.press('Q');
    EXPECT_EQ(rig.notesOn(), std::vector<int>{48}); // the key itself at once
    EXPECT_EQ(rig.piano.pendingChordNotes(), 3);
    EXPECT_FALSE(rig.piano.isLit(10));

    rig.run(200);
    rig.piano.drainChordNotes();
    EXPECT_TRUE(rig.piano.isLit(10)); // O2E lit once it sounds
    rig.run(50);
    rig.release('Q'); // let go before the chord has finished
    rig.run(400);
    rig.piano.drainChordNotes();

    std::vector<std::pair<int, Nanos>> on;
    for (const auto& e : rig.midi())
        if ((e.word & 0xFF) == 0x9B)
            on.push_back({static_cast<int>((e.word >> 8) & 0x7F), e.when / NanosPerMs});
    const std::vector<std::pair<int, Nanos>> expected{{48, 0}, {52, 200}, {55, 400}, {58, 600}};
    EXPECT_EQ(on, expected);
    // Each chord note sounded with its program change just before it.
    const auto words = rig.wordsAt(400);
    EXPECT_EQ(words, (std::vector<std::uint32_t>{0x00CB, 0x64379B}));
    // Nothing is held: the notes that sounded after the release were let go as they lit.
    EXPECT_EQ(rig.notesOff(), (std::vector<int>{48, 52, 55, 58}));
    for (int p = 1; p <= 48; ++p)
        EXPECT_FALSE(rig.piano.isLit(p)) << p;
    EXPECT_EQ(rig.piano.pendingChordNotes(), 0);
}

TEST(PianoChords, EscDropsTheChordNotesStillToCome) {
    PianoRig rig;
    rig.piano.setChord(10);
    rig.piano.setChordDelay(100);
    rig.tap('Q');
    rig.tap(27);
    EXPECT_EQ(rig.piano.pendingChordNotes(), 0);
    rig.run(1000);
    EXPECT_EQ(rig.notesOn(), std::vector<int>{48});
}

TEST(ChordsFile, ReaderTakesMarkedLinesAndSkipsBadOnes) {
    QByteArray text = "\xEF\xBB\xBF";
    text += ChordLine("Good", " x").toLatin1() + "\r\n";
    text += "short line C\n";
    text += QByteArray(40, 'n') + "X  x\n";                          // no marker
    text += QByteArray(40, 'n') + "C" + QByteArray(400, '9') + "\n"; // too long
    text += QByteArray("Tab\tname").leftJustified(40, ' ') + "C x\n"; // control character
    text += QByteArray("Caf\xe9").leftJustified(40, ' ') + "C  x\n";  // not UTF-8
    text += QByteArray("Caf\xc3\xa9").leftJustified(41, ' ') + "C   x"; // UTF-8, no newline
    const QStringList chords = ReadCustomChords(text);
    ASSERT_EQ(chords.size(), 3);
    EXPECT_EQ(chords[0], ChordLine("Good", " x"));
    EXPECT_EQ(chords[1].left(4), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(chords[2].left(4), QString::fromUtf8("Caf\xc3\xa9"));
    EXPECT_EQ(chords[2][40], QLatin1Char('C'));

    QByteArray many;
    for (int i = 0; i < MaxCustomChords + 5; ++i)
        many += ChordLine("x", "x").toLatin1() + "\n";
    EXPECT_EQ(ReadCustomChords(many).size(), MaxCustomChords);
    EXPECT_TRUE(LoadCustomChords(QStringLiteral("/nonexistent/chords.txt")).isEmpty());
}

TEST(ChordsFile, ShippedChordsAllLoad) {
    const QStringList chords =
        LoadCustomChords(QStringLiteral(STEPLOOM_SOURCE_DATA_DIR "/chords.txt"));
    EXPECT_EQ(chords.size(), 8);
    for (const QString& line : chords)
        EXPECT_FALSE(ChordNotes(15, line, 'Q').empty()) << line.toStdString();
}
