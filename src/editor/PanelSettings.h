// The colours and background picture of the grid panels and the piano-key strip: PanelColor1,
// PanelColor2 (stored as 0x00BBGGRR colour words, "Color1"/"Color2" of "Settings") and
// CanvasFile ("CanvasFile"). Holds the rules of the Panel Colors commands; the window shows
// the colour and file dialogs, then calls the matching operation and repaints. UI thread only.
#pragma once

#include <QString>

namespace steploom {

class SettingsStore;

class PanelSettings {
public:
    static constexpr int DefaultColor1 = 15445895;
    static constexpr int DefaultColor2 = 14796975;

    int PanelColor1 = DefaultColor1;
    int PanelColor2 = DefaultColor2;
    QString CanvasFile;

    // Defaults first; with no "Settings" values at all the background is `appFolder` +
    // "stone.jpg"; otherwise the stored colours (their leading number) and the stored file.
    void LoadPanelSettings(const SettingsStore& store, const QString& appFolder);
    void SavePanelSettings(SettingsStore& store) const;

    // "Color 1" / "Color 2": the colour the dialog returned (the current one when it was
    // cancelled); the background picture is switched off either way.
    void setColor1(int colour);
    void setColor2(int colour);
    // "Preset 1": the stone picture when it exists; otherwise grey panels and the first picture
    // of the folder (the folder alone when there is none).
    void Preset1(const QString& appFolder);
    void Preset2();
    void Preset3();
    // "Background File..." after the dialog returned a path (a cancelled dialog changes nothing).
    void setBackgroundFile(const QString& path) { CanvasFile = path; }

    // Colour word parts and the word from parts.
    static int Red(int colour) { return colour & 0xFF; }
    static int Green(int colour) { return (colour >> 8) & 0xFF; }
    static int Blue(int colour) { return (colour >> 16) & 0xFF; }
    static int Rgb(int red, int green, int blue) {
        return (red & 0xFF) | ((green & 0xFF) << 8) | ((blue & 0xFF) << 16);
    }
};

} // namespace steploom
