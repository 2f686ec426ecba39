#include "editor/ui/formInstruments.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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
    nameControls();
}

void formInstruments::nameControls() {
    lstInstruments->setObjectName(QStringLiteral("lstInstruments"));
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
    fitColumns();
}

void formInstruments::fitColumns() {
    // Every column as wide as the longest name, so no name is cut; the window shows the six
    // columns whole (rows enough for all the programs), as far as the screen allows.
    const QFontMetrics metrics(lstInstruments->font());
    int widest = 0;
    for (int i = 0; i < lstInstruments->count(); ++i)
        widest = std::max(widest, metrics.horizontalAdvance(lstInstruments->item(i)->text()));
    const int cellWidth = widest + metrics.averageCharWidth() * 2;
    const int cellHeight = metrics.height() + 4;
    lstInstruments->setGridSize(QSize(cellWidth, cellHeight));
    const int rows = (lstInstruments->count() + Columns - 1) / Columns;
    const int frame = 2 * lstInstruments->frameWidth();
    QSize want = QSize(Columns * cellWidth + frame + 2, rows * cellHeight + frame + 2)
                     .expandedTo(QSize(6 * 125, 400));
    if (const QScreen* s = screen()) want = want.boundedTo(s->availableGeometry().size());
    resize(want);
}

void formInstruments::itemChosen(int row) {
    if (filling || chosen || row < 0 || row >= lstInstruments->count()) return;
    chosen = true;
    const int program = lstInstruments->item(row)->data(Qt::UserRole).toInt();
    emit programChosen(Alternate, program);
    close();
}

} // namespace steploom
