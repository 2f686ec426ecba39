/*
 * Loads, saves and changes the panel colours and the background picture. LoadPanelSettings resets
 * both colours to their defaults before reading, so a value missing from the store keeps its
 * default. The colour setters and presets 2 and 3 clear CanvasFile so that the colours show.
 * Preset1 prefers a picture and falls back to the colours and the folder's first JPEG.
 */
#include "editor/PanelSettings.h"

#include "files/ModRegistry.h"
#include "files/SettingsStore.h"

#include <QDir>
#include <QFileInfo>

namespace steploom {

namespace {

QString withSlash(const QString& folder) {
    // An empty folder stays empty, so the picture path becomes a bare file name.
    return folder.isEmpty() || folder.endsWith('/') ? folder : folder + '/';
}

bool fileThere(const QString& path) {
    const QFileInfo info(path);
    // A file of zero bytes counts as missing, just as a directory or an absent path does.
    return info.isFile() && info.size() > 0;
}

} // namespace

void PanelSettings::LoadPanelSettings(const SettingsStore& store, const QString& appFolder) {
    PanelColor1 = DefaultColor1;
    PanelColor2 = DefaultColor2;
    const QString key = QString::fromLatin1(SettingsKey);
    // Only a store with no "Settings" key at all gets the default stone picture. With the key
    // present but no CanvasFile value, the picture ends up empty.
    if (!store.hasKey(key)) {
        CanvasFile = withSlash(appFolder) + QStringLiteral("stone.jpg");
        return;
    }
    // A colour the store does not return keeps the default set just above.
    if (const auto c1 = store.read(key, QStringLiteral("Color1"), 12))
        PanelColor1 = static_cast<int>(LeadingNumber(*c1));
    if (const auto c2 = store.read(key, QStringLiteral("Color2"), 12))
        PanelColor2 = static_cast<int>(LeadingNumber(*c2));
    CanvasFile = store.read(key, QStringLiteral("CanvasFile"), 256).value_or(QString());
}

void PanelSettings::SavePanelSettings(SettingsStore& store) const {
    store.SaveSetting(QStringLiteral("Color1"), QString::number(PanelColor1));
    store.SaveSetting(QStringLiteral("Color2"), QString::number(PanelColor2));
    store.SaveSetting(QStringLiteral("CanvasFile"), CanvasFile);
}

void PanelSettings::setColor1(int colour) {
    PanelColor1 = colour;
    CanvasFile.clear();
}

void PanelSettings::setColor2(int colour) {
    PanelColor2 = colour;
    CanvasFile.clear();
}

void PanelSettings::Preset1(const QString& appFolder) {
    const QString folder = withSlash(appFolder);
    CanvasFile = folder + QStringLiteral("stone.jpg");
    // The stone picture is used only when it is a non-empty regular file. In that case the colours
    // are left as they were.
    if (fileThere(CanvasFile)) return;
    PanelColor1 = 13684944;
    PanelColor2 = 12632256;
    const QStringList pictures =
        QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    // Otherwise the first *.jpg of the folder in name order is used. With none, CanvasFile is the
    // folder path alone.
    CanvasFile = folder + (pictures.isEmpty() ? QString() : pictures.first());
}

void PanelSettings::Preset2() {
    PanelColor1 = 15445895;
    PanelColor2 = 14796975;
    CanvasFile.clear();
}

void PanelSettings::Preset3() {
    PanelColor1 = 8421631;
    PanelColor2 = 8438015;
    CanvasFile.clear();
}

} // namespace steploom
