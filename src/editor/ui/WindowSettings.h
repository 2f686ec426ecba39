// What the main window's commands need of the settings the program keeps between runs: the
// recent-file list and the panel colours. The program's life cycle provides them. UI thread only.
#pragma once

#include <functional>

namespace steploom {

class FrmStepLoom;
class ModRecent;
class PanelSettings;

class WindowSettings {
public:
    virtual ~WindowSettings() = default;

    // The recent-file list for the File menu.
    virtual ModRecent& recentFiles() = 0;
    // A Panel Colors command on the window's colours and background; the panels and the
    // pattern are repainted.
    virtual void applyPanelCommand(FrmStepLoom& window,
                                   const std::function<void(PanelSettings&)>& command) = 0;
};

} // namespace steploom
