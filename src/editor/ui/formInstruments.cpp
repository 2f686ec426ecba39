#include "editor/ui/formInstruments.h"

#include <QListWidget>
#include <QVBoxLayout>

namespace steploom {

formInstruments::formInstruments(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromLatin1(InstrumentPicker::Caption));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    if (parent) setWindowIcon(parent->window()->windowIcon());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lstInstruments = new QListWidget(this);
    // A multi-column list box: items run down the columns and the list scrolls sideways.
    lstInstruments->setFlow(QListView::TopToBottom);
    lstInstruments->setWrapping(true);
    lstInstruments->setResizeMode(QListView::Adjust);
    lstInstruments->setUniformItemSizes(true);
    layout->addWidget(lstInstruments);
    resize(6 * 125, 400);
    // A choice is a selection by the user, with the mouse or the keyboard. The list makes its
    // first item current (not selected) when it takes the focus; that is no choice.
    connect(lstInstruments, &QListWidget::itemSelectionChanged, this, [this] {
        const auto selected = lstInstruments->selectedItems();
        if (!selected.isEmpty()) itemChosen(lstInstruments->row(selected.front()));
    });
}

void formInstruments::fill(bool sorted) {
    if (lstInstruments->count() > 0) return;
    filling = true;
    picker.fill(sorted);
    for (const ListItem& it : picker.list()) {
        auto* item = new QListWidgetItem(QString::fromStdString(it.text), lstInstruments);
        item->setData(Qt::UserRole, it.data);
    }
    lstInstruments->clearSelection();
    filling = false;
}

void formInstruments::itemChosen(int row) {
    if (filling || chosen || row < 0 || row >= lstInstruments->count()) return;
    chosen = true;
    const int program = lstInstruments->item(row)->data(Qt::UserRole).toInt();
    emit programChosen(Alternate, program);
    close();
}

} // namespace steploom
