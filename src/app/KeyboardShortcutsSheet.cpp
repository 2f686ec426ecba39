/*
 * Builds the three pages of the shortcut sheet from the same row tables that the windows' key
 * handling uses.
 */
#include "app/KeyboardShortcutsSheet.h"

#include "editor/MainKeyCommands.h"
#include "editor/ui/FrmKeyboardShortcuts.h"
#include "piano/PianoKeys.h"
#include "song/SongListEditor.h"

namespace steploom {

void FillKeyboardShortcuts(FrmKeyboardShortcuts& sheet, const QMenuBar& mainMenus) {
    std::vector<KeySheetRow> main = FrmKeyboardShortcuts::MenuRows(mainMenus);
    const std::vector<KeySheetRow> keys = MainKeyCommands::SheetRows();
    // The key table's rows follow the menu rows on the main window's page.
    main.insert(main.end(), keys.begin(), keys.end());
    sheet.setRows(FrmKeyboardShortcuts::MainWindow, main);
    sheet.setRows(FrmKeyboardShortcuts::SongWindow, SongListEditor::SheetRows());
    sheet.setRows(FrmKeyboardShortcuts::PianoWindow, PianoSheetRows());
}

} // namespace steploom
