// The transpose dialog: semitones -24..24 on a vertical scroll bar whose up arrow raises the
// value (Page Up / Page Down too), the value shown in LblSemi, four scope options and
// OK / Cancel. Its result is its tag text: empty for nothing to do, otherwise the semitones.
// The main window runs the operation with Transpose::Run. UI thread.
#pragma once

#include "controls/DisplayScale.h"
#include "editor/Transpose.h"

#include <QDialog>

#include <array>

class QLabel;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace steploom {

class FrmTranspose : public QDialog {
    Q_OBJECT
public:
    // The dialog's size in pixels at the normal display scale.
    static constexpr int DesignWidth = 179, DesignHeight = 125;

    explicit FrmTranspose(QWidget* parent = nullptr);

    // Load: VsbSemi 0, LblSemi "0", "Current Track", tag empty, centred on the screen.
    void reset();
    // reset(), show modally, return the tag.
    QString runModal();

    int semitones() const;
    void setSemitones(int value); // refused outside -24..24
    TransposeScope scope() const;
    QString tag() const { return Tag; }


    void reject() override; // Esc and the close box act as Cancel

private:
    void okClicked();
    void cancelClicked();

    const DisplayScale scale;
    QString Tag;

    // Controls, each with its name as object name: tests and tools find them as a person does.
    QScrollBar* VsbSemi = nullptr;
    QLabel* LblSemi = nullptr;
    std::array<QRadioButton*, 4> Opt{};
    QPushButton* CmdOk = nullptr;
    QPushButton* CmdCancel = nullptr;
    void nameControls();
};

} // namespace steploom
