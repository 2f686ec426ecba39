// Undo and redo over every kind of edit: each edit is made by the command a user runs, undone
// and redone, and the project (cells, descriptions, song, settings) is compared with how it
// stood before and after, byte for byte. Then the bound of the history.
#include "editor/UndoHistory.h"

#include "EditRig.h"
#include "editor/Transpose.h"
#include "files/ProjectFile.h"
#include "files/WaveSlots.h"
#include "system/Prompts.h"
#include "audio/WavWriter.h"
#include "song/SongListEditor.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

using namespace steploom;

namespace {

// Fixture sharing one engine between the rig's editors, a WaveSlots fed by scripted prompts, and
// the UndoHistory under test. The history is given the wave slots so that sample loads and
// deletions can be undone too.
struct Undo : ::testing::Test, test::EditRig {
    ScriptedPrompts prompts;
    WaveSlots waveTable{e, prompts};
    UndoHistory history{e};
    // Counts calls of the history's restored callback, which the constructor installs.
    int restoredCalls = 0;
    QTemporaryDir dir;

    QString sample(const char* name) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // Writes a 0.1-second mono file, 2205 frames of the constant 8000 at 22050 Hz, into the
        // temporary directory that lives as long as the fixture.
        WriteMonoWav(path.toStdString(), 22050, std::vector<std::int16_t>(2205, 8000));
        return path;
    }

    Undo() {
        history.setWaveSlots(&waveTable);
        fill(0);
        fill(1);
        e.store.SongArrangement[0] = 1;
        // Reset comes after patterns 0 and 1 and the first song entry are filled, so that content
        // is the baseline and not a step to undo.
        history.reset();
        history.restored = [this] { ++restoredCalls; };
    }

    // Everything of the project the history covers, as bytes.
    std::vector<std::uint8_t> project() const {
        std::vector<std::uint8_t> b(sizeof(PatternStore));
        // The pattern store is compared as raw bytes, so any changed field in it shows up.
        std::memcpy(b.data(), &e.store, sizeof(PatternStore));
        auto add = [&b](int v) {
            const auto* p = reinterpret_cast<const std::uint8_t*>(&v);
            b.insert(b.end(), p, p + sizeof v);
        };
        add(e.vars.Tempo.load());
        add(e.vars.SongLoopStart.load());
        for (int t = 0; t < Tracks; ++t) {
            // Each path ends with a NUL so neighbouring paths cannot run together: "ab" then "c"
            // differs from "a" then "bc".
            const QByteArray path = waveTable.slot(t).path.toUtf8() + '\0';
            b.insert(b.end(), path.begin(), path.end());
        }
        // Six mixer settings per track, each added as the bytes of an int.
        for (int t = 0; t < Tracks; ++t) {
            add(e.mixer.kitInstrument(t));
            add(e.mixer.kitVolume(t));
            add(e.mixer.synthProgram(t));
            add(e.mixer.synthVolume(t));
            add(e.mixer.waveVolume(t));
            add(e.mixer.waveFrequency(t));
        }
        return b;
    }
};

} // namespace

// All cases run in turn on one fixture, so each starts from what the previous one left.
// history.reset per case makes that state the new baseline.
TEST_F(Undo, EveryKindOfEditIsUndoneAndRedoneExactly) {
    struct Case {
        const char* name;
        std::function<void()> edit;
        // Runs before reset, so what it sets up belongs to the baseline rather than to the step.
        std::function<void()> prepare = nullptr; // before the history starts
    };
    SongListEditor song(e);
    const Case cases[] = {
        {"kit cell", [&] { editor.toggleKitCell(3, 2); }},
        {"wave cell", [&] { editor.toggleWaveCell(5, 1); }},
        {"synth note typed", [&] {
             editor.setWriteMode(true);
             editor.playNote(64);
         }},
        {"note deleted", [&] {
             editor.setCursorTrack(1);
             editor.setCursorStep(4);
             editor.deleteNote();
         }},
        {"track random", [&] { editor.runTrackCommand(TrackSection::Kit, 4, TrackCommand::Random); }},
        {"track switch", [&] {
             editor.runTrackCommand(TrackSection::Kit, 0, TrackCommand::SwitchRight);
         }},
        {"clipboard cut", [&] { clip.runAll(ClipAction::Cut, 1.0f); }},
        {"clipboard paste", [&] {
             // Copy in the displayed pattern, then paste into pattern 5, all as one edit.
             clip.runAll(ClipAction::Copy, 1.0f);
             e.setDisplayedPattern(5);
             clip.runAll(ClipAction::Paste, 1.0f);
         }},
        {"add pattern", [&] {
             e.setDisplayedPattern(0);
             patterns.addPattern();
         }},
        {"transpose", [&] {
             e.setDisplayedPattern(1);
             Transpose::Run(e, Transpose::ResultTag(2, true), TransposeScope::CurrentPattern, 0);
         }},
        {"description", [&] { e.store.setDescription(3, "Chorus"); e.markModified(); }},
        {"tempo", [&] { e.transport.setTempo(97); }},
        {"track settings", [&] {
             e.mixer.setKitInstrument(2, 40);
             e.mixer.setSynthProgram(3, 9);
             e.mixer.setWaveFrequency(1, 1100);
         }},
        {"sample loaded", [&] { waveTable.OpenWaveFile(sample("kick.wav"), 2); }},
        {"sample deleted (its triggers go too)", [&] { waveTable.deleteSample(4); },
         [&] {
             // Loads a sample into slot 4 and puts a trigger in row 3 of that track, so deleting
             // the sample also changes the pattern store.
             waveTable.OpenWaveFile(sample("snare.wav"), 4);
             storeWord<WaveCell>(e.store.WaveTriggers[3][4], -1);
         }},
        {"song list", [&] {
             song.load();
             song.setChooser(7);
             song.add();
             song.setLoopStart(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.prepare) c.prepare();
        history.reset();
        const auto before = project();
        c.edit();
        const auto after = project();
        // Stops a case whose edit changes nothing, which would make the later equality checks pass
        // without testing anything.
        ASSERT_NE(before, after);
        ASSERT_TRUE(history.checkpoint());
        // Cleared so the next check can see that undo sets the flag itself.
        e.vars.Modified.store(0);
        ASSERT_TRUE(history.undo());
        EXPECT_EQ(project(), before);
        EXPECT_NE(e.vars.Modified.load(), 0); // undo is an edit
        // A false checkpoint shows that the restored state is taken as the current state, not as a
        // fresh edit.
        EXPECT_FALSE(history.checkpoint());   // and not recorded as a new one
        ASSERT_TRUE(history.redo());
        EXPECT_EQ(project(), after);
        // Only one step was recorded, so a second redo has nothing to apply.
        EXPECT_FALSE(history.redo());
        EXPECT_TRUE(history.undo());
        EXPECT_EQ(project(), before);
    }
    // The restored callback must fire at least once over all the cases.
    EXPECT_GT(restoredCalls, 0);
}

TEST_F(Undo, StepsFollowCheckpointsAndANewEditEndsRedo) {
    // Right after reset nothing differs, so no step is recorded.
    EXPECT_FALSE(history.checkpoint()); // nothing changed
    editor.toggleKitCell(3, 2);
    editor.toggleKitCell(4, 2);
    history.checkpoint(); // one command that made two changes: one step
    const auto oneStep = project();
    // Undo records the edits not yet checkpointed as a step and undoes that first.
    editor.toggleKitCell(5, 2);
    editor.toggleKitCell(6, 2);
    // Undo first turns the two pending toggles into a step and undoes that, landing on oneStep.
    // The earlier step remains, so steps() is 1.
    ASSERT_TRUE(history.undo());
    EXPECT_EQ(project(), oneStep);
    EXPECT_EQ(history.steps(), 1);
    // Undoing the remaining step empties the undo side.
    history.undo();
    EXPECT_FALSE(history.canUndo());
    EXPECT_TRUE(history.redo());
    editor.toggleKitCell(9, 7); // a new edit: what was undone cannot come back
    EXPECT_FALSE(history.redo());
    EXPECT_FALSE(history.canRedo());
}

TEST_F(Undo, HistoryIsBoundedInStepsAndBytes) {
    // Fifty more checkpoints than MaxSteps, each after a tempo and a cell change, so the count
    // must stop at MaxSteps.
    for (int i = 0; i < UndoHistory::MaxSteps + 50; ++i) {
        e.transport.setTempo(40 + i % 200);
        editor.toggleKitCell(i % 16, i % 8);
        history.checkpoint();
    }
    EXPECT_EQ(history.steps(), UndoHistory::MaxSteps);
    // Clearing all 100 patterns again and again: big steps, bounded in bytes.
    for (int round = 0; round < 40; ++round) {
        for (int p = 0; p < Patterns; ++p) {
            e.setDisplayedPattern(p);
            // Odd rounds delete and even rounds paste, and fill then rewrites the pattern, so each
            // checkpoint covers many patterns.
            clip.runAll(round % 2 ? ClipAction::Delete : ClipAction::Paste, 1.0f);
            fill(p);
        }
        history.checkpoint();
    }
    EXPECT_LE(history.bytesUsed(), UndoHistory::MaxBytes);
    // Even under the byte bound, at least one step stays.
    EXPECT_GE(history.steps(), 1);
}
