// The keyboard shortcut sheet's lines come from the key tables the windows' key handling uses:
// each window's rows and generated note keys, a row added to a table, the key texts, and no row
// of a table hidden behind an earlier one. File > Export MIDI writes the song's standard form.

#include "SongFixture.h"
#include "app/ExportMidiCommand.h"
#include "editor/MainKeyCommands.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/ShowFileDialog.h"
#include "piano/PianoKeys.h"
#include "song/SongListEditor.h"
#include "song/StandardMidiFile.h"
#include "system/KeyBinding.h"
#include "system/Prompts.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <vector>

using namespace steploom;

namespace {

bool has(const std::vector<KeySheetRow>& rows, const std::string& keys,
         const std::string& description) {
    return std::find(rows.begin(), rows.end(), KeySheetRow{keys, description}) != rows.end();
}

// Every row with a description is reached by some shift state it allows: no earlier row of
// the table takes all of them.
template <typename Command> void expectNoHiddenRows(std::span<const KeyBinding<Command>> table) {
    for (const KeyBinding<Command>& row : table) {
        if (!row.description) continue;
        bool reached = false;
        for (int shift = 0; shift < 8 && !reached; ++shift)
            reached =
                row.shift.matches(shift) && FindKeyBinding(table, row.firstKey, shift) == &row;
        EXPECT_TRUE(reached) << row.description;
    }
}

} // namespace

TEST(KeySheet, KeyTexts) {
    struct Case {
        int first, last;
        KeyShift shift;
        const char* text;
    } cases[] = {
        {VkPrior, VkPrior, AnyShift, "Page Up"},
        {VkLeft, VkLeft, AltOnly, "Alt+Left"},
        {VkReturn, VkReturn, ShiftAlt, "Alt+Shift+Enter"},
        {'Z', 'Z', KeyShift{3, 3}, "Ctrl+Shift+Z"},
        {VkF1, VkF12, CtrlOnly, "Ctrl+F1 ... Ctrl+F12"},
        {0, 255, CtrlOnly, "Ctrl+any other key"},
        {219, 219, AnyShift, "["},
        {20, 20, AnyShift, "Caps Lock"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyText(c.first, c.last, c.shift), c.text);
}

TEST(KeySheet, EachWindowListsItsTables) {
    const std::vector<KeySheetRow> main = MainKeyCommands::SheetRows();
    EXPECT_TRUE(has(main, "Page Up", "Previous pattern"));
    EXPECT_TRUE(has(main, "Alt+Left", "Previous pattern"));
    EXPECT_TRUE(has(main, "Delete", "Delete the note at the cursor"));
    EXPECT_TRUE(
        has(main, "Ctrl+F1 ... Ctrl+F12", "Show pattern 1 to 12; pressed again, pattern 13 to 24"));
    EXPECT_TRUE(has(main, "Alt+F4", "Song mode: leave song mode"));
    // The note keyboard, with the notes the keys play and write.
    EXPECT_TRUE(has(main, "Q",
                    "Note C2: play it; with Write Synth on, write it at the cursor and step "
                    "right; with Write Synth off, show the piano window instead"));
    EXPECT_EQ(MainKeyCommands::NoteOfKey('Q'), 36);
    // Keys a table row takes are no note keys; rows that do nothing are not listed.
    for (const KeySheetRow& row : main) {
        EXPECT_FALSE(row.keys.empty());
        EXPECT_FALSE(row.description.empty()) << row.keys;
        EXPECT_NE(row.keys, "Alt+Enter");
    }

    const std::vector<KeySheetRow> song = SongListEditor::SheetRows();
    EXPECT_TRUE(has(song, "Esc", "Leave song mode"));
    EXPECT_TRUE(has(song, "Ctrl+Z", "Undo (while no song plays)"));
    EXPECT_TRUE(has(song, "Ctrl+Shift+Z", "Redo (while no song plays)"));
    EXPECT_TRUE(has(song, "Shift+Delete", "In the list: clear the whole song"));
    EXPECT_TRUE(has(song, "Home", "Outside the list: pattern chooser to 1"));

    const std::vector<KeySheetRow> piano = PianoSheetRows();
    EXPECT_TRUE(has(piano, "Backspace", "Drums on or off"));
    EXPECT_TRUE(has(piano, "Alt+Shift+Enter", "Save the song"));
    EXPECT_TRUE(has(piano, "Shift+F1 ... Shift+F12",
                    "Auto-chord 1 to 12; pressed again, auto-chord 13 to 24"));
    // Position 8 ("Q") is the second octave's C; with Shift the key plays an octave lower.
    EXPECT_TRUE(has(piano, "Q", "Note C (octave 2)"));
    EXPECT_TRUE(has(piano, "Shift+Q", "Note C (octave 1)"));
    EXPECT_TRUE(has(piano, "Tab", "Note B (octave 1)"));
    EXPECT_FALSE(has(piano, "Home", "Note C (octave 2)"));
}

TEST(KeySheet, NoRowIsHiddenBehindAnEarlierOne) {
    expectNoHiddenRows(MainKeyCommands::KeyTable());
    expectNoHiddenRows(MainKeyCommands::SongModeKeyTable());
    expectNoHiddenRows(SongListEditor::WindowKeyTable());
    expectNoHiddenRows(SongListEditor::ChooserKeyTable());
    expectNoHiddenRows(SongListEditor::ListKeyTable());
    expectNoHiddenRows(PianoCommandKeys());
}

// A row added to a table is on the sheet, and its key leaves the note keys.
TEST(KeySheet, ARowAddedToATableAppears) {
    {
        std::vector<KeyBinding<MainKey>> table(MainKeyCommands::KeyTable().begin(),
                                               MainKeyCommands::KeyTable().end());
        EXPECT_TRUE(has(MainKeyCommands::SheetRows(table), "W",
                        "Note D2: play it; with Write "
                        "Synth on, write it at the cursor and step right; with Write Synth off, "
                        "show the piano window instead"));
        table.push_back({'W', 'W', NoShift, MainKey::Play, "Play from W"});
        const std::vector<KeySheetRow> rows = MainKeyCommands::SheetRows(table);
        EXPECT_TRUE(has(rows, "W", "Play from W"));
        EXPECT_EQ(std::count_if(rows.begin(), rows.end(),
                                [](const KeySheetRow& r) { return r.keys == "W"; }),
                  1);
    }
    {
        std::vector<KeyBinding<SongKey>> list(SongListEditor::ListKeyTable().begin(),
                                              SongListEditor::ListKeyTable().end());
        list.push_back({VkHome, VkHome, NoShift, SongKey::ChooserFirst, "In the list: first"});
        EXPECT_TRUE(has(SongListEditor::SheetRows(SongListEditor::WindowKeyTable(),
                                                  SongListEditor::ChooserKeyTable(), list),
                        "Home", "In the list: first"));
    }
    {
        std::vector<KeyBinding<PianoCommandKey>> table(PianoCommandKeys().begin(),
                                                       PianoCommandKeys().end());
        table.insert(table.begin(), {'Q', 'Q', AnyShift, PianoCommandKey::Drums, "Drums from Q"});
        const std::vector<KeySheetRow> rows = PianoSheetRows(table);
        EXPECT_TRUE(has(rows, "Q", "Drums from Q"));
        EXPECT_FALSE(has(rows, "Q", "Note C (octave 2)"));
        EXPECT_FALSE(has(rows, "Shift+Q", "Note C (octave 1)"));
    }
}

// File > Export MIDI...: the standard form, through its own dialog; an empty song and a file
// that cannot be written are told, and nothing is left behind.
TEST(ExportMidiCommand, WritesTheStandardFormOrSaysWhyNot) {
    test::SongProject project;
    ScriptedPrompts prompts;
    QTemporaryDir dir;
    SetDialogFolder(dir.filePath(QStringLiteral("dialogs")));

    EXPECT_FALSE(ExportStandardMidi(project.engine, prompts));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Nothing to save.");
    EXPECT_EQ(prompts.shown[0].icon, PromptIcon::Information);
    EXPECT_TRUE(prompts.dialogs.empty());

    project.song({1, 2});
    project.kitHit(1, 0, 0);
    project.synthNote(2, 4, 1, 60, 2.0f);
    EXPECT_FALSE(ExportStandardMidi(project.engine, prompts)); // cancelled
    ASSERT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_EQ(prompts.dialogs[0], FileDialogKind::ExportStandardMidi);
    EXPECT_EQ(prompts.shown.size(), 1u);

    const QString path = dir.filePath(QStringLiteral("song.mid"));
    prompts.fileAnswers = {{path.toStdString(), "song.mid", true}};
    ASSERT_TRUE(ExportStandardMidi(project.engine, prompts));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    const MidiTrackBytes expected = standardMidiFileBytes(project.engine);
    EXPECT_EQ(MidiTrackBytes(bytes.begin(), bytes.end()), expected);

    const QString missing = dir.filePath(QStringLiteral("gone/song.mid"));
    prompts.fileAnswers = {{missing.toStdString(), "song.mid", true}};
    EXPECT_FALSE(ExportStandardMidi(project.engine, prompts));
    EXPECT_EQ(prompts.shown.back().text, "Unable to save the file song.mid");
    EXPECT_EQ(prompts.shown.back().icon, PromptIcon::Warning);
    EXPECT_FALSE(QFileInfo::exists(missing));
    SetCurrentFolder(QString());
    SetDialogFolder(QString());
}
