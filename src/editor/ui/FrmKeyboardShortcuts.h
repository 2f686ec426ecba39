// The keyboard shortcut sheet: one window listing the keys of the main window, the song window
// and the piano window, each in its own section, with what each key does, and a filter box that
// keeps the lines whose keys or description hold the typed text (case ignored). It shows the
// lines it is given; the program builds them from the key tables and menus the windows use, so
// the sheet never lists a key the program does not have. Not modal. UI thread only.
#pragma once

#include "system/KeyBinding.h"

#include <QWidget>

#include <array>
#include <vector>

class QLineEdit;
class QMenuBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace steploom {

class FrmKeyboardShortcuts : public QWidget {
    Q_OBJECT
public:
    enum Section { MainWindow = 0, SongWindow = 1, PianoWindow = 2 };
    static constexpr const char* Caption = "Keyboard Shortcuts";
    static constexpr const char* SectionTitles[3] = {"Main window", "Song window", "Piano window"};

    explicit FrmKeyboardShortcuts(QWidget* parent = nullptr);

    // Replaces the lines of `section`; the filter applies to them at once.
    void setRows(Section section, const std::vector<KeySheetRow>& rows);
    // Shows the window (raised, activated) with `section` at the top and selected.
    void showSection(Section section);
    // The section selected (the one showSection brought up, or the user's choice since).
    Section currentSection() const;
    // The lines a person sees now: "section\tkeys\tdescription" for every line the filter
    // keeps, in order.
    QStringList visibleLines() const;

    // The menus' keys of a window: every action of `bar`'s menus (and their submenus) with a
    // shortcut, or a key after a tab in its caption, as "File > Save" with the key.
    static std::vector<KeySheetRow> MenuRows(const QMenuBar& bar);

private:
    void applyFilter();

    QLineEdit* txtFilter = nullptr;
    QTreeWidget* lstKeys = nullptr;
    std::array<QTreeWidgetItem*, 3> sections{};
};

} // namespace steploom
