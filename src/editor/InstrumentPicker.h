// The data of the instrument picker formInstruments: the 128 programs with their numbers (in
// program order or sorted, as the main window's "&Sorted List" check mark says), filled only
// while empty, and the Alternate flag that says which of the piano window's two instrument
// selectors receives the choice. UI thread only.
#pragma once

#include "editor/SortedList.h"

#include <vector>

namespace steploom {

class InstrumentPicker {
public:
    static constexpr const char* Caption = "Select Instrument";
    static constexpr int Columns = 6;

    // true: the choice goes to cmbAltInstruments, false: to cmbInstruments.
    bool Alternate = false;

    // Fills the list when it is empty; a filled list keeps its order.
    void fill(bool sorted);
    void clear() { items.clear(); }
    const std::vector<ListItem>& list() const { return items; }

    // The program carried by item `index`, or -1 outside the list.
    int programAt(int index) const;

private:
    std::vector<ListItem> items;
};

} // namespace steploom
