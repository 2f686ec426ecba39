// The program's life around the main window: one running instance per user, the settings kept
// between runs (panel colours, recent files, last folder, last samples, MIDI device), the
// crash guard with its recovery offer, the command line's project and the desktop's file
// types. The Application calls it at the window's load, first activation and close. UI thread only.
#pragma once

#include "app/CrashGuard.h"
#include "editor/PanelSettings.h"
#include "editor/ui/WindowSettings.h"
#include "files/ModRecent.h"
#include "files/SettingsStore.h"

#include <QTimer>

#include <array>
#include <thread>
#include <functional>

namespace steploom {

class Engine;
class FrmStepLoom;
class ProjectFile;
class ProjectIdentity;
class Prompts;
class WaveSlots;
struct StartupOptions;

class AppLifeCycle : public WindowSettings {
public:
    AppLifeCycle(Engine& engine, WaveSlots& waveSlots, Prompts& prompts, ProjectFile& file,
                 ProjectIdentity& identity);
    ~AppLifeCycle() override;

    // The window was built: panel colours and background, recent files, last folder; the
    // crash guard is installed for the window's lifetime.
    void windowLoaded(FrmStepLoom& window);
    // First activation: the command line's project, the last run's samples (then Modified is
    // cleared and the undo history starts from here), the recovery offer, the saved MIDI
    // device, the file types.
    void firstActivation(FrmStepLoom& window, const StartupOptions& options);
    // The end of the first activation: the piano window opens unless Shift is held; with Alt
    // held the main window is minimised first.
    void openPianoAtStart(FrmStepLoom& window, Qt::KeyboardModifiers held);
    // The window closed: the settings are saved, the crash guard removed.
    void windowClosed(FrmStepLoom& window);
    // The program is being ended from outside (SIGTERM, SIGINT): unsaved work goes to the
    // recovery file, offered at the next start as after a crash. True when nothing needed
    // saving or the file was written.
    bool keepUnsavedWork();

    // A Panel Colors command on the window's colours and background (setColor1 with the colour
    // the dialog returned, Preset1(AppFolder()), Preset2, Preset3, setBackgroundFile); the
    // panels and the pattern are repainted.
    void applyPanelCommand(FrmStepLoom& window,
                           const std::function<void(PanelSettings&)>& command) override;

    // The recent-file list for the File menu.
    ModRecent& recentFiles() override { return recent; }
    SettingsStore& settings() { return store; }

private:
    void openCommandLineProject(FrmStepLoom& window, const QString& path);
    void refreshCrashGuard();

    Engine& engine;
    WaveSlots& waveSlots;
    Prompts& prompts;
    ProjectFile& file;
    ProjectIdentity& identity;
    SettingsStore store;
    PanelSettings panel;
    ModRecent recent;
    CrashGuard guard;
    QTimer guardRefresh;
    std::array<QString, CrashGuard::SampleSlots> guardedPaths;
    QString guardedProject, guardedTitle;
    // Writes the desktop's file types beside the window's start (it may run the desktop's
    // database tools); joined before the program ends.
    std::thread registration;

public:
    // Waits for the file-type registration started at the first activation.
    void waitForRegistration() {
        if (registration.joinable()) registration.join();
    }
};

} // namespace steploom
