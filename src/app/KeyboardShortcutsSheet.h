// Fills the keyboard shortcut sheet from the tables the windows' key handling uses: the main
// window's menus and key table (with its note keyboard and song mode keys), the song window's
// key tables and the piano window's command keys and note keys. UI thread only.
#pragma once

class QMenuBar;

namespace steploom {

class FrmKeyboardShortcuts;

// `mainMenus`: the main window's menu bar, read as it stands now.
void FillKeyboardShortcuts(FrmKeyboardShortcuts& sheet, const QMenuBar& mainMenus);

} // namespace steploom
