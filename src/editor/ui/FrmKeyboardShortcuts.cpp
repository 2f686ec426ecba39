/*
 * Turns the program's key lists into a filterable, separate window with one section per window
 * (main, song, piano). setRows fills a section's lines, and MenuRows builds such lines from a menu
 * bar by walking its menus and submenus. Every fill and every edit of the filter box ends in
 * applyFilter, which hides the lines, and the sections left empty, that do not hold the typed
 * text. showSection and currentSection rely on the three section heads being the tree's only
 * top-level items, in Section order. visibleLines reads back what the filter left shown.
 */
#include "editor/ui/FrmKeyboardShortcuts.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace steploom {

namespace {

// Cuts a caption down to the words a person reads. Anything after a tab is a shortcut hint and is
// dropped.
QString plainCaption(QString text) {
    // "&Save" -> "Save", "E&xit\tAlt+F4" -> "Exit"; a doubled '&' stays one.
    text = text.section(QLatin1Char('\t'), 0, 0);
    // Doubled ampersands are parked as a control character while every single '&' (a mnemonic
    // marker) is removed, then restored as one '&'. For example "&Save && Quit" becomes "Save &
    // Quit".
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text.trimmed();
}

// Appends one row per leaf action of `menu`, recursing into submenus with the path extended. A
// submenu itself never becomes a row. Separators and actions with neither a shortcut nor a tab key
// hint are skipped.
void addMenuRows(const QMenu& menu, const QString& path, std::vector<KeySheetRow>& rows) {
    for (QAction* a : menu.actions()) {
        if (a->isSeparator()) continue;
        const QString caption = plainCaption(a->text());
        if (a->menu()) {
            // For example, a "Recent" submenu under "File" passes the path "File > Recent" to its
            // own actions.
            addMenuRows(*a->menu(), path + QStringLiteral(" > ") + caption, rows);
            continue;
        }
        QString keys = a->shortcut().toString(QKeySequence::NativeText);
        // A key the window manager handles (Alt+F4) is only named in the caption.
        if (keys.isEmpty()) keys = a->text().section(QLatin1Char('\t'), 1).trimmed();
        if (keys.isEmpty() || caption.isEmpty()) continue;
        rows.push_back(
            {keys.toStdString(), (path + QStringLiteral(" > ") + caption).toStdString()});
    }
}

} // namespace

// Qt::Window makes this a top-level window even when it has a parent.
FrmKeyboardShortcuts::FrmKeyboardShortcuts(QWidget* parent) : QWidget(parent, Qt::Window) {
    setWindowTitle(QString::fromLatin1(Caption));
    setObjectName(QStringLiteral("FrmKeyboardShortcuts"));
    // An open sheet does not keep the program running once the main window closes.
    setAttribute(Qt::WA_QuitOnClose, false);
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QStringLiteral("&Filter:"), this);
    txtFilter = new QLineEdit(this);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Key or description"));
    txtFilter->setClearButtonEnabled(true);
    // The buddy lets Alt+F (from "&Filter") move focus to the filter box.
    label->setBuddy(txtFilter);
    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(label);
    filterRow->addWidget(txtFilter, 1);
    layout->addLayout(filterRow);

    lstKeys = new QTreeWidget(this);
    lstKeys->setObjectName(QStringLiteral("lstKeys"));
    lstKeys->setColumnCount(2);
    lstKeys->setHeaderLabels({QStringLiteral("Key"), QStringLiteral("What it does")});
    // Without root decoration the section heads show no expand arrows; each head is kept expanded
    // in code.
    lstKeys->setRootIsDecorated(false);
    lstKeys->setUniformRowHeights(true);
    lstKeys->setAlternatingRowColors(true);
    lstKeys->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    lstKeys->header()->setStretchLastSection(true);
    layout->addWidget(lstKeys, 1);
    // The three heads are created in Section order, so a head's top-level index equals its Section
    // value, which currentSection depends on.
    for (int s = 0; s < 3; ++s) {
        sections[s] = new QTreeWidgetItem(lstKeys, {QString::fromLatin1(SectionTitles[s])});
        // A head's title spans both columns, since heads have no key of their own.
        sections[s]->setFirstColumnSpanned(true);
        QFont bold = sections[s]->font(0);
        bold.setBold(true);
        sections[s]->setFont(0, bold);
        sections[s]->setExpanded(true);
    }
    connect(txtFilter, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    resize(780, 560);
}

// Old lines are taken out of the head and freed before the new ones are added. Passing an empty
// vector leaves the section with no lines.
void FrmKeyboardShortcuts::setRows(Section section, const std::vector<KeySheetRow>& rows) {
    QTreeWidgetItem* head = sections[section];
    qDeleteAll(head->takeChildren());
    for (const KeySheetRow& row : rows)
        new QTreeWidgetItem(
            head, {QString::fromStdString(row.keys), QString::fromStdString(row.description)});
    // Re-expanding and re-filtering keep a refill consistent with whatever the filter box already
    // holds.
    head->setExpanded(true);
    applyFilter();
}

// A line stays visible if either column contains the trimmed filter text, case ignored. For
// example "ctrl" keeps a "Ctrl+M" line.
void FrmKeyboardShortcuts::applyFilter() {
    const QString text = txtFilter->text().trimmed();
    for (QTreeWidgetItem* head : sections) {
        int shown = 0;
        for (int i = 0; i < head->childCount(); ++i) {
            QTreeWidgetItem* line = head->child(i);
            const bool keep = text.isEmpty() || line->text(0).contains(text, Qt::CaseInsensitive) ||
                              line->text(1).contains(text, Qt::CaseInsensitive);
            line->setHidden(!keep);
            if (keep) ++shown;
        }
        // A head is hidden only when a filter is typed and none of its lines match. With an empty
        // filter, even a section with no lines stays visible.
        head->setHidden(shown == 0 && !text.isEmpty());
    }
}

void FrmKeyboardShortcuts::showSection(Section section) {
    show();
    raise();
    activateWindow();
    QTreeWidgetItem* head = sections[section];
    // A filter that hides the whole section would hide what was asked for.
    if (head->isHidden()) txtFilter->clear();
    lstKeys->setCurrentItem(head);
    lstKeys->scrollToItem(head, QAbstractItemView::PositionAtTop);
}

// Walks from the selected item up to its top-level head. With nothing selected, or an index that
// is not a valid top-level index, it falls back to the main window section (0).
FrmKeyboardShortcuts::Section FrmKeyboardShortcuts::currentSection() const {
    QTreeWidgetItem* item = lstKeys->currentItem();
    while (item && item->parent())
        item = item->parent();
    const int at = item ? lstKeys->indexOfTopLevelItem(item) : 0;
    return static_cast<Section>(at < 0 ? 0 : at);
}

// Hidden heads are skipped whole. Within a shown head, only the lines the filter kept are listed,
// in tree order.
QStringList FrmKeyboardShortcuts::visibleLines() const {
    QStringList lines;
    for (QTreeWidgetItem* head : sections) {
        if (head->isHidden()) continue;
        for (int i = 0; i < head->childCount(); ++i) {
            const QTreeWidgetItem* line = head->child(i);
            if (!line->isHidden())
                lines << head->text(0) + QLatin1Char('\t') + line->text(0) + QLatin1Char('\t') +
                             line->text(1);
        }
    }
    return lines;
}

// Top-level menus start the path with their cleaned caption, so "&File" and "&Save" give "File >
// Save".
std::vector<KeySheetRow> FrmKeyboardShortcuts::MenuRows(const QMenuBar& bar) {
    std::vector<KeySheetRow> rows;
    for (QAction* a : bar.actions()) {
        if (a->isSeparator()) continue;
        if (a->menu()) {
            addMenuRows(*a->menu(), plainCaption(a->text()), rows);
            continue;
        }
        // An action right on the menu bar ("Song Mode").
        const QString keys = a->shortcut().toString(QKeySequence::NativeText);
        // An action on the bar itself counts only through a real shortcut, not a tab hint, and its
        // row has no path.
        if (!keys.isEmpty())
            rows.push_back({keys.toStdString(), plainCaption(a->text()).toStdString()});
    }
    return rows;
}

} // namespace steploom
