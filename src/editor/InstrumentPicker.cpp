/*
 * Fills the instrument picker's program list on demand and maps a clicked row back to its program
 * number.
 */
#include "editor/InstrumentPicker.h"

namespace steploom {

void InstrumentPicker::fill(bool sorted) {
    // A filled list is left alone, so a changed sort order takes effect only after clear().
    if (items.empty()) items = SortedList::ProgramItems(sorted);
}

int InstrumentPicker::programAt(int index) const {
    if (index < 0 || index >= static_cast<int>(items.size())) return -1;
    return items[static_cast<std::size_t>(index)].data;
}

} // namespace steploom
