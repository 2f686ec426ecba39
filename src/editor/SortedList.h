// The instrument lists of the editor and the piano window's picker: the drum names of notes
// 35..81 and the 128 program names, each carrying its number, in number order or in the order
// of a sorted list box (case-insensitive text order; equal texts keep their number order).
// Pure functions: any thread.
#pragma once

#include <string>
#include <vector>

namespace steploom {

struct ListItem {
    std::string text;
    int data = 0; // note or program number
};

class SortedList {
public:
    // Sorts case-insensitively, stable.
    static void Sort(std::vector<ListItem>& items);
    static bool Less(const std::string& a, const std::string& b);

    // lstInstruments of the main window: the 47 drums, note numbers 35..81.
    static std::vector<ListItem> DrumItems(bool sorted);
    // lstInstSynth and the piano window's picker: programs 0..127.
    static std::vector<ListItem> ProgramItems(bool sorted);
    // Index of the item carrying `data`, or -1.
    static int IndexOfData(const std::vector<ListItem>& items, int data);
};

} // namespace steploom
