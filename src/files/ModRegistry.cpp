/*
 * Moves the smaller settings between the settings store and the program: sample paths under
 * "Recent Samples", the dialog folder under "Last Folder" and the MIDI device index under
 * "LastUsedDevice". The array overloads of LoadRecentSamples and SaveRecentSamples only read and
 * write values. The WaveSlots overloads open each stored sample into its slot, or gather the paths
 * of the slots that hold a sample, and then use the array overloads. LeadingNumber turns the
 * stored device text into a number.
 */
#include "files/ModRegistry.h"

#include "files/SettingsStore.h"
#include "files/ShowFileDialog.h"
#include "files/WaveSlots.h"

#include <QDir>
#include <QFileInfo>

namespace steploom {

namespace {
// Slot numbers here start at 0, so the values are "0." to "7.", unlike the 1-based recent-file
// values.
QString slotValue(int slot) {
    return QString::number(slot) + '.';
}
} // namespace

std::array<QString, SampleSlotCount> LoadRecentSamples(const SettingsStore& store) {
    std::array<QString, SampleSlotCount> out;
    for (int slot = 0; slot < SampleSlotCount; ++slot)
        out[slot] =
            store.read(QString::fromLatin1(RecentSamplesKey), slotValue(slot)).value_or(QString());
    return out;
}

void SaveRecentSamples(SettingsStore& store,
                       const std::array<QString, SampleSlotCount>& slotPaths) {
    for (int slot = 0; slot < SampleSlotCount; ++slot) {
        if (slotPaths[slot].isEmpty()) break;
        store.write(QString::fromLatin1(RecentSamplesKey), slotValue(slot), slotPaths[slot]);
    }
}

void LoadRecentSamples(SettingsStore& store, WaveSlots& waveSlots) {
    const auto paths = LoadRecentSamples(store);
    for (int slot = 0; slot < SampleSlotCount; ++slot) {
        if (paths[slot].isEmpty()) continue;
        // A file that is gone or no longer a usable sample would be reported at every start:
        // after its message it leaves the list. A refused sound buffer says nothing about the
        // file, so that entry stays.
        if (waveSlots.openWaveFileResult(paths[slot], slot) == WaveSlots::LoadResult::CheckFailed)
            store.remove(QString::fromLatin1(RecentSamplesKey), slotValue(slot));
    }
}

void SaveRecentSamples(SettingsStore& store, const WaveSlots& waveSlots) {
    std::array<QString, SampleSlotCount> paths;
    for (int slot = 0; slot < SampleSlotCount; ++slot)
        if (waveSlots.slot(slot).holdsSample()) paths[slot] = waveSlots.slot(slot).path;
    SaveRecentSamples(store, paths);
}

void LoadLastFolder(const SettingsStore& store, const QString& fallback) {
    // The fallback is set first, so an absent, empty or vanished stored folder still leaves a
    // defined current folder.
    SetCurrentFolder(fallback);
    const auto folder = store.read(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder"));
    // A folder that is gone leaves the fall-back folder current.
    if (folder && !folder->isEmpty() && QFileInfo(*folder).isDir())
        SetCurrentFolder(QFileInfo(*folder).absoluteFilePath());
}

void SaveLastFolder(SettingsStore& store) {
    store.write(QString::fromLatin1(LastFolderKey), QStringLiteral("Folder"),
                QDir::toNativeSeparators(QDir::cleanPath(CurrentFolder())));
}

int LoadLastUsedDevice(const SettingsStore& store) {
    const long long v =
        LeadingNumber(store.GetSetting(QStringLiteral("LastUsedDevice"), QStringLiteral("0")));
    // Values outside 0..1000 become 0, e.g. "-3" gives 0 and "12x" gives 12.
    return v < 0 || v > 1000 ? 0 : static_cast<int>(v);
}

void SaveLastUsedDevice(SettingsStore& store, int menuIndex) {
    if (menuIndex >= 0)
        store.SaveSetting(QStringLiteral("LastUsedDevice"), QString::number(menuIndex));
}

long long LeadingNumber(const QString& text) {
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace())
        ++i;
    bool negative = false;
    // A sign is consumed; only '-' makes the result negative, and a sign without digits gives 0.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    long long v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        v = v * 10 + (text[i].unicode() - '0');
        // The loop stops once v exceeds 0xFFFFFFFF, so v cannot overflow, e.g. "99999999999" stops
        // after ten digits at 9999999999.
        if (v > 0xFFFFFFFFLL) break;
    }
    return negative ? -v : v;
}

} // namespace steploom
