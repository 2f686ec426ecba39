#include "app/AppLifeCycle.h"

#include "app/ModMain.h"
#include "app/RecoveryOffer.h"
#include "app/RegisterFileTypes.h"
#include "app/StartupOptions.h"
#include "editor/ui/EditBinding.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/ModRegistry.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "piano/ui/formPlay.h"
#include "system/Prompts.h"

#include <QColor>
#include <QCoreApplication>
#include <QFileInfo>

namespace steploom {

namespace {

QColor toQColor(int colour) {
    return QColor(PanelSettings::Red(colour), PanelSettings::Green(colour),
                  PanelSettings::Blue(colour));
}

int fromQColor(const QColor& c) {
    return PanelSettings::Rgb(c.red(), c.green(), c.blue());
}

} // namespace

AppLifeCycle::AppLifeCycle(Engine& e, WaveSlots& slotTable, Prompts& p, ProjectFile& f,
                           ProjectIdentity& id)
    : engine(e), waveSlots(slotTable), prompts(p), file(f), identity(id), guard(e) {
    // The crash guard's copy of the sample paths follows the slots within two seconds.
    guardRefresh.setInterval(2000);
    QObject::connect(&guardRefresh, &QTimer::timeout, [this] { refreshCrashGuard(); });
    // The project's file is kept at once: a recovered project must never take the name of the
    // one opened before it.
    identity.changed = [this] { refreshCrashGuard(); };
}

AppLifeCycle::~AppLifeCycle() {
    identity.changed = nullptr;
    waitForRegistration();
    guard.uninstall();
}

void AppLifeCycle::windowLoaded(FrmStepLoom& window) {
    panel.LoadPanelSettings(store, AppFolder());
    window.PanelColor1 = toQColor(panel.PanelColor1);
    window.PanelColor2 = toQColor(panel.PanelColor2);
    window.CanvasFile = panel.CanvasFile;
    recent.LoadRecentFiles(store);
    LoadLastFolder(store, DialogFolder());
    window.PaintPanels();
    window.showProjectTitle(identity.windowTitle());

    refreshCrashGuard();
    guard.install();
    guardRefresh.start();
}

void AppLifeCycle::firstActivation(FrmStepLoom& window, const StartupOptions& options) {
    if (!options.projectPath.isEmpty()) openCommandLineProject(window, options.projectPath);

    LoadRecentSamples(store, waveSlots);
    engine.vars.Modified.store(0);
    // The command-line project's samples that were not found (and no saved sample replaced).
    waveSlots.offerToLocateMissing();
    // The last run's samples are where this run starts: undo goes back no further.
    if (window.editBinding) window.editBinding->history().reset();

    // A crash of the last run with unsaved changes: offer that project (under its own name when
    // it had one, modified).
    const RecoveryResult recovered =
        RecoveryOffer(CrashGuard::DefaultRecoveryPath(), prompts, [&](const QString& path) {
            return RestoreRecoveredProject(file, identity, engine, path);
        });
    if (recovered == RecoveryResult::Restored) {
        window.showProjectTitle(identity.windowTitle());
        window.RefreshPattern();
    }

    const int device = LoadLastUsedDevice(store);
    if (device != 0 && device < window.midiDeviceCount()) window.selectMidiDevice(device);

    // Files in the user's data folder and at most two short tool runs: off the UI thread.
    waitForRegistration();
    registration = std::thread([] { RegisterFileTypes(); });
    refreshCrashGuard();
}

void AppLifeCycle::openPianoAtStart(FrmStepLoom& window, Qt::KeyboardModifiers held) {
    if (held & Qt::ShiftModifier) return;
    if (held & Qt::AltModifier) window.showMinimized();
    QCoreApplication::processEvents();
    window.choosePianoMenu();
}

void AppLifeCycle::openCommandLineProject(FrmStepLoom& window, const QString& named) {
    // A path relative to the folder the program was started in is kept whole, so the recent
    // list and Save still find the file when a later run starts elsewhere.
    const QString path = QFileInfo(named).absoluteFilePath();
    if (!file.ReadProject(path, 0)) {
        QCoreApplication::processEvents();
        prompts.message("Unable to open the file " + FileNameOf(path).toStdString(), ProductName,
                        PromptIcon::Warning);
        return;
    }
    identity.setProject(path, FileNameOf(path));
    window.showProjectTitle(identity.windowTitle());
    window.RefreshPattern();
    recent.AddRecentFile(path);
    engine.vars.Modified.store(0);
}

void AppLifeCycle::windowClosed(FrmStepLoom& window) {
    guardRefresh.stop();
    SaveRecentSamples(store, waveSlots);
    recent.SaveRecentFiles(store);
    SaveLastFolder(store);
    panel.PanelColor1 = fromQColor(window.PanelColor1);
    panel.PanelColor2 = fromQColor(window.PanelColor2);
    panel.CanvasFile = window.CanvasFile;
    panel.SavePanelSettings(store);
    SaveLastUsedDevice(store, window.checkedMidiDevice());
    store.sync();
    guard.uninstall();
}

void AppLifeCycle::applyPanelCommand(FrmStepLoom& window,
                                     const std::function<void(PanelSettings&)>& command) {
    panel.PanelColor1 = fromQColor(window.PanelColor1);
    panel.PanelColor2 = fromQColor(window.PanelColor2);
    panel.CanvasFile = window.CanvasFile;
    if (command) command(panel);
    window.PanelColor1 = toQColor(panel.PanelColor1);
    window.PanelColor2 = toQColor(panel.PanelColor2);
    window.CanvasFile = panel.CanvasFile;
    window.PaintPanels();
    window.RefreshPattern();
    if (auto* piano = qobject_cast<formPlay*>(window.pianoWindow.data())) piano->RefreshColor();
}

bool AppLifeCycle::keepUnsavedWork() {
    if (!engine.modified())
        return true;
    refreshCrashGuard();
    return guard.writeRecoveryFile();
}

void AppLifeCycle::refreshCrashGuard() {
    std::array<QString, CrashGuard::SampleSlots> paths;
    for (int slot = 0; slot < CrashGuard::SampleSlots; ++slot)
        paths[slot] = waveSlots.slot(slot).path;
    if (paths != guardedPaths) {
        guardedPaths = paths;
        guard.setSamplePaths(paths);
    }
    if (identity.ProjectPath != guardedProject || identity.ProjectTitle != guardedTitle) {
        guardedProject = identity.ProjectPath;
        guardedTitle = identity.ProjectTitle;
        guard.setProjectIdentity(guardedProject, guardedTitle);
    }
}

} // namespace steploom
