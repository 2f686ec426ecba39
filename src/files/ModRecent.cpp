/*
 * Keeps the File menu's recent project paths in a fixed array of four, most recent first, with
 * every free entry after the used ones. AddRecentFile and clearEntry change the order in memory.
 * LoadRecentFiles and SaveRecentFiles move the list to and from the "Recent Files" settings
 * values. RemoveMissingRecent shows a warning before clearing an entry. Entry numbers k run from 1
 * to 4 and map to array index k - 1.
 */
#include "files/ModRecent.h"

#include "engine/ProductName.h"
#include "files/PathHelpers.h"
#include "files/SettingsStore.h"
#include "system/Prompts.h"

namespace steploom {

namespace {

// Entry numbers are 1-based, so 0 and 5 fall outside, and path, clearEntry and RemoveMissingRecent
// do nothing for them.
bool inRange(int k) {
    return k >= 1 && k <= ModRecent::Entries;
}

} // namespace

QString ModRecent::path(int k) const {
    return inRange(k) ? paths[k - 1] : QString();
}

QString ModRecent::caption(int k) const {
    if (!entryVisible(k)) return {};
    // Only the file-name part is shown, e.g. entry 2 holding "/songs/R&B.slf" gives "&2 R&&B.slf".
    QString name = FileNameOf(paths[k - 1]);
    name.replace('&', QStringLiteral("&&"));
    return '&' + QString::number(k) + ' ' + name;
}

// Example: with A,B,C,D, adding "c" matches C at index 2, slides indices 2..1 down and puts C on
// top, giving C,A,B,D; adding a new E slides 3..1, drops D and gives E,A,B,C.
void ModRecent::AddRecentFile(const QString& newPath) {
    if (newPath.isEmpty()) return;
    int found = -1;
    for (int i = 0; i < Entries; ++i)
        if (!paths[i].isEmpty() && paths[i].compare(newPath, Qt::CaseInsensitive) == 0) {
            found = i;
            break;
        }
    // A path already on top leaves the list and its letter case as they are.
    if (found == 0) return;
    const QString top = found > 0 ? paths[found] : newPath;
    for (int i = (found > 0 ? found : Entries - 1); i > 0; --i)
        paths[i] = paths[i - 1];
    paths[0] = top;
}

void ModRecent::CompactRecentFiles() {
    std::array<QString, Entries> kept;
    int n = 0;
    // Used entries are copied in order into a fresh array, so the gaps end up at the end.
    for (const QString& p : paths)
        if (!p.isEmpty()) kept[n++] = p;
    paths = kept;
}

void ModRecent::clearEntry(int k) {
    if (!inRange(k)) return;
    paths[k - 1].clear();
    CompactRecentFiles();
}

void ModRecent::LoadRecentFiles(const SettingsStore& store) {
    paths = {};
    int next = 0;
    // Stored values can have gaps ("1." and "3."); next fills entries 1 and 2 so the list stays
    // gap-free.
    for (int k = 1; k <= Entries; ++k) {
        const auto value = store.read(QString::fromLatin1(RecentFilesKey), ValueName(k));
        if (!value || value->isEmpty()) continue;
        // Settings written by earlier versions may list a path twice: it is shown once.
        bool listed = false;
        for (int i = 0; i < next && !listed; ++i)
            listed = paths[i].compare(*value, Qt::CaseInsensitive) == 0;
        if (!listed) paths[next++] = *value;
    }
}

void ModRecent::SaveRecentFiles(SettingsStore& store) const {
    // The stored list is the menu's list: values of entries that are free now (a file removed
    // after its message) are deleted, so they do not come back at the next start.
    const QString key = QString::fromLatin1(RecentFilesKey);
    for (int k = 1; k <= Entries; ++k) {
        if (paths[k - 1].isEmpty())
            store.remove(key, ValueName(k));
        else
            store.write(key, ValueName(k), paths[k - 1]);
    }
}

void ModRecent::RemoveMissingRecent(int k, Prompts& prompts) {
    if (!inRange(k)) return;
    // The name is read before clearEntry, which empties and shifts the entries.
    const QString text = QStringLiteral("Unable to locate the file ") + FileNameOf(paths[k - 1]) +
                         QStringLiteral("\n\nIt will be removed from the menu.");
    prompts.message(text.toStdString(), ProductName, PromptIcon::Warning);
    clearEntry(k);
}

} // namespace steploom
