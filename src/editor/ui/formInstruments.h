// The instrument picker: a modeless window "Select Instrument" with a six-column list of the
// 128 programs, filled by the piano window (program or sorted order, only while empty). A click
// or a keyboard selection sends the item's program to the piano window's instrument selector
// (cmbAltInstruments when Alternate is set, otherwise cmbInstruments) and closes the picker;
// Esc closes it. The picker deletes itself when it closes. UI thread.
#pragma once

#include "editor/InstrumentPicker.h"

#include <QDialog>

class QListWidget;

namespace steploom {

class formInstruments : public QDialog {
    Q_OBJECT
public:
    explicit formInstruments(QWidget* parent = nullptr);

    bool Alternate = false;

    // Fills the list with the programs (only when it is empty).
    void fill(bool sorted);

signals:
    // The choice: `alternate` = Alternate at that time.
    void programChosen(bool alternate, int program);

private:
    static constexpr int Columns = 6;
    void itemChosen(int row);
    void fitColumns();

    InstrumentPicker picker;
    bool filling = false;
    bool chosen = false;

    // Controls, each with its name as object name: tests and tools find them as a person does.
    QListWidget* lstInstruments = nullptr;
    void nameControls();
};

} // namespace steploom
