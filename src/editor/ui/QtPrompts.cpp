/*
 * Turns the program's prompt requests into Qt dialogs owned by the owner window. message maps the
 * requested icon and button set onto a QMessageBox and the clicked button back to a PromptAnswer;
 * fileDialog builds an open or save QFileDialog from the FileDialogSetup for a kind; pickColor and
 * saveFileName wrap the colour and save-name dialogs. Each call blocks in its own modal loop and
 * keeps nothing but the owner between calls.
 */
#include "editor/ui/QtPrompts.h"

#include "editor/FileDialogSetup.h"
#include "files/ShowFileDialog.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDir>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

namespace steploom {

PromptAnswer QtPrompts::message(const std::string& text, const std::string& title, PromptIcon icon,
                                PromptButtons buttons) {
    QMessageBox box(owner);
    box.setText(QString::fromStdString(text));
    box.setWindowTitle(QString::fromStdString(title));
    switch (icon) {
    case PromptIcon::None:
        box.setIcon(QMessageBox::NoIcon);
        break;
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    }
    switch (buttons) {
    case PromptButtons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case PromptButtons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case PromptButtons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case PromptButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case PromptButtons::RetryCancel:
        box.setStandardButtons(QMessageBox::Retry | QMessageBox::Cancel);
        break;
    // OkLocate shows a plain OK here; its Locate button is added below.
    case PromptButtons::OkLocate:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    QAbstractButton* locate = nullptr;
    if (buttons == PromptButtons::OkLocate)
        locate = box.addButton(QStringLiteral("Locate..."), QMessageBox::ActionRole);
    const int result = box.exec();
    // Locate is a custom button, so exec returns no standard button for it; the clicked button is
    // therefore checked before the result is mapped.
    if (locate && box.clickedButton() == locate) return PromptAnswer::Locate;
    switch (result) {
    case QMessageBox::Yes:
        return PromptAnswer::Yes;
    case QMessageBox::No:
        return PromptAnswer::No;
    case QMessageBox::Retry:
        return PromptAnswer::Retry;
    case QMessageBox::Cancel:
        return PromptAnswer::Cancel;
    default:
        return buttons == PromptButtons::Ok || buttons == PromptButtons::OkLocate
                   ? PromptAnswer::Ok
                   : PromptAnswer::Cancel;
    }
}

FileDialogResult QtPrompts::fileDialog(FileDialogKind kind) {
    const FileDialogSetup setup = FileDialogSetup::For(kind);
    QStringList filters;
    for (const auto& f : setup.filters)
        filters << QString::fromStdString(FileDialogSetup::QtNameFilter(f));
    // Every dialog starts in the current folder, which follows the files chosen (ShowFileDialog).
    QFileDialog dialog(owner, QString::fromStdString(setup.title), CurrentFolder());
    dialog.setNameFilters(filters);
    // An out-of-range initialFilter leaves the dialog's own first filter selected.
    if (setup.initialFilter >= 0 && setup.initialFilter < filters.size())
        dialog.selectNameFilter(filters[setup.initialFilter]);
    if (setup.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // A name typed without extension gets the selected filter's (the default one first).
        auto suffixOf = [&setup, &filters](const QString& filter) {
            // A filter found at index i gives the first pattern of that entry with its first two
            // characters dropped: "*.abc;*.def" gives "abc". A filter not in the list falls back
            // to defaultExtension without its first character.
            const int i = static_cast<int>(filters.indexOf(filter));
            if (i < 0) return QString::fromStdString(setup.defaultExtension).mid(1);
            return QString::fromStdString(setup.filters[i].second).section(';', 0, 0).mid(2);
        };
        dialog.setDefaultSuffix(suffixOf(dialog.selectedNameFilter()));
        // The suffix follows whichever filter the user switches to.
        QObject::connect(
            &dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog, suffixOf](const QString& f) { dialog.setDefaultSuffix(suffixOf(f)); });
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    FileDialogResult result;
    // Cancel or an empty selection leaves result default-constructed.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
        const QString path = dialog.selectedFiles().constFirst();
        // The filter index becomes 0 when the selected filter is not found in the list.
        result = {path.toStdString(), QFileInfo(path).fileName().toStdString(), true,
                  static_cast<int>(qMax(qsizetype(0), filters.indexOf(dialog.selectedNameFilter())))};
    }
    // Handles events left pending when the dialog closed before control returns to the caller.
    QCoreApplication::processEvents();
    return result;
}

int QtPrompts::pickColor(int colour) {
    // The colour is packed with red in the low byte, then green, then blue: 0x0080FF gives red
    // 255, green 128, blue 0.
    const QColor current(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    const QColor c = QColorDialog::getColor(current, owner);
    // A cancelled dialog returns an invalid colour, so the colour passed in comes back unchanged.
    if (!c.isValid()) return colour;
    return c.red() | (c.green() << 8) | (c.blue() << 16);
}

std::string QtPrompts::saveFileName(const std::string& filter, const std::string& title,
                                    const std::string& folder, const std::string& defaultName) {
    QDir dir(QString::fromStdString(folder));
    const QString start = dir.filePath(QString::fromStdString(defaultName));
    // QFileDialog asks before overwriting by default.
    const QString path = QFileDialog::getSaveFileName(owner, QString::fromStdString(title), start,
                                                      QString::fromStdString(filter));
    // A cancelled dialog gives an empty path and so an empty string; whitespace around a chosen
    // path is trimmed.
    return path.trimmed().toStdString();
}

} // namespace steploom
