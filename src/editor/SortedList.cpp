/*
 * Builds the drum and program lists in number order from the instrument name tables and sorts them
 * on request by case-insensitive text. IndexOfData finds an item by its number, so a selection can
 * be found again after sorting.
 */
#include "editor/SortedList.h"

#include "engine/InstrumentNames.h"

#include <algorithm>
#include <cctype>

namespace steploom {

bool SortedList::Less(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // Bytes pass through unsigned char before tolower, so values above 127 stay valid
        // arguments.
        return std::tolower(static_cast<unsigned char>(x)) <
               std::tolower(static_cast<unsigned char>(y));
    });
}

void SortedList::Sort(std::vector<ListItem>& items) {
    // stable_sort keeps items with equal texts in the number order they were built in.
    std::stable_sort(items.begin(), items.end(),
                     [](const ListItem& a, const ListItem& b) { return Less(a.text, b.text); });
}

std::vector<ListItem> SortedList::DrumItems(bool sorted) {
    std::vector<ListItem> items;
    items.reserve(47);
    for (int n = 35; n <= 81; ++n)
        items.push_back({DrumName(n), n});
    if (sorted) Sort(items);
    return items;
}

std::vector<ListItem> SortedList::ProgramItems(bool sorted) {
    std::vector<ListItem> items;
    items.reserve(128);
    for (int p = 0; p < 128; ++p)
        items.push_back({ProgramName(p), p});
    if (sorted) Sort(items);
    return items;
}

int SortedList::IndexOfData(const std::vector<ListItem>& items, int data) {
    for (std::size_t i = 0; i < items.size(); ++i)
        if (items[i].data == data) return static_cast<int>(i);
    return -1;
}

} // namespace steploom
