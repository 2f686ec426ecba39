// The recent-file list of the File menu: at most four project paths, most recent first, no path
// twice (compared without regard to case). Entry k (1..4) is shown as the menu item
// mnuRecent(k) with the caption "&k name" while it holds a path; the separator mnuRecent(0) is
// shown while entry 1 holds one. The window reads entries after each call and updates its menu.
// UI thread only.
#pragma once

#include <QString>

#include <array>

namespace steploom {

class Prompts;
class SettingsStore;

class ModRecent {
public:
    static constexpr int Entries = 4;

    // Path of entry k (1..4), empty when the entry is free or k is out of range.
    QString path(int k) const;
    // "&" + k + " " + the file name of the entry's path; empty for a free entry. An "&" in the
    // name is doubled so that the menu shows it rather than taking it for a mnemonic.
    QString caption(int k) const;
    bool entryVisible(int k) const { return !path(k).isEmpty(); }
    bool separatorVisible() const { return entryVisible(1); }

    // Puts the path at the top; a path already listed (in any letter case) moves to the top
    // keeping the letter case the list held; a fifth path drops the oldest.
    void AddRecentFile(const QString& path);
    // Gathers the paths left after an entry was emptied at the top, in order.
    void CompactRecentFiles();
    // Empties entry k and compacts the list.
    void clearEntry(int k);

    // Entries from "Recent Files" values "1." to "4.": each present value fills the next free
    // entry; absent values and a path already listed (in any letter case) are skipped.
    void LoadRecentFiles(const SettingsStore& store);
    // Writes entries 1.. under "1.", "2.", ... and deletes the values of the free entries, so
    // the next start shows exactly this list.
    void SaveRecentFiles(SettingsStore& store) const;

    // A recent entry whose file cannot be found or read: tells the user
    // "Unable to locate the file NAME" and that it will be removed, then removes the entry.
    void RemoveMissingRecent(int k, Prompts& prompts);

    static QString ValueName(int index) { return QString::number(index) + '.'; }

private:
    std::array<QString, Entries> paths;
};

} // namespace steploom
