/*
 * Builds the main window's File menu and the Panel Colors submenu of Tools, and sends the toolbar
 * buttons, drops and the window's close through one set of project commands. Each command that
 * replaces the project first stops playback, asks ConfirmSaveChanges while the engine reports
 * unsaved edits, and only then reads or resets the project. The shared step opened then brings the
 * identity, window title, recent list and modified flag into line. Save and SaveAs set
 * identity.SaveSucceeded and clear engine.vars.Modified only after a successful write. An event
 * filter on the window sends its close events to queryClose and the drops that no control takes to
 * DropProject.
 */
#include "editor/ui/FileCommands.h"

#include "controls/Spinner.h"
#include "controls/ValueLabel.h"
#include "editor/ConfirmSaveChanges.h"
#include "editor/PanelSettings.h"
#include "editor/ui/FrmExportAudio.h"
#include "editor/ui/formSplash.h"
#include "editor/ui/FrmStepLoom.h"
#include "editor/ui/MainWindowSongMode.h"
#include "editor/ui/WindowSettings.h"
#include "engine/Engine.h"
#include "engine/ProductName.h"
#include "files/FileDialogKind.h"
#include "files/ModRecent.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/ProjectReset.h"
#include "files/ShowFileDialog.h"
#include "files/WaveSlots.h"
#include "system/Prompts.h"

#include <QAction>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QUrl>

namespace steploom {

namespace {

// Turns the std::string paths and titles that file dialogs return into QString.
QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// Keeps only local files. Other URLs, or a null payload, give an empty list, which the Drop case
// then ignores.
QStringList localFiles(const QMimeData* data) {
    QStringList files;
    if (!data) return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile()) files << url.toLocalFile();
    return files;
}

} // namespace

// recent is bound to the WindowSettings' list, so menu refreshes and AddRecentFile both work on
// that one list. Both menus are built before the loop below, which reads mnuFile and
// mnuPanelColors and would otherwise find them null.
FileCommands::FileCommands(FrmStepLoom& w, Engine& e, Prompts& p, ProjectFile& f,
                           ProjectIdentity& id, WindowSettings& l)
    : window(w), engine(e), prompts(p), file(f), identity(id), life(l), recent(l.recentFiles()) {
    buildFileMenu();
    buildPanelColorsMenu();
    connect(&window, &FrmStepLoom::toolCommandRequested, this, &FileCommands::toolCommand);

    // Drops that no control takes for itself reach the window: they open a project. Its
    // close is asked here first (see eventFilter).
    window.setAcceptDrops(true);
    // The filter sees the window's Close, drag and Drop events before the window does. The
    // destructor removes it.
    window.installEventFilter(this);
    window.takeDropsOnRangeLabel();

    // Song mode disables the File and Panel Colors menus; their shortcuts follow.
    for (QMenu* menu : {mnuFile, mnuPanelColors})
        connect(menu->menuAction(), &QAction::changed, this, [menu] {
            for (QAction* a : menu->actions())
                a->setEnabled(menu->menuAction()->isEnabled());
        });

    window.setAboutText(QStringLiteral("&About ") + QString::fromLatin1(ProductName));
    connect(&window, &FrmStepLoom::aboutChosen, this, &FileCommands::showAbout);
    // Fills the recent entries from the saved list before the menu is first opened.
    refreshRecentMenu();
}

FileCommands::~FileCommands() {
    // Without this, a window that outlives this object would keep calling into it.
    window.removeEventFilter(this);
}

void FileCommands::buildFileMenu() {
    QMenuBar* bar = window.menuBar();
    mnuFile = new QMenu(QStringLiteral("&File"), bar);
    // Inserting before the bar's first action puts File leftmost. On an empty bar, value(0) is
    // null and the menu is appended.
    bar->insertMenu(bar->actions().value(0), mnuFile);

    // Gives each entry its caption, shortcut and slot. The commands are wrapped in lambdas, so the
    // bool results of New, Open and the others are dropped.
    auto add = [this](const char* caption, QKeySequence key, auto command) {
        QAction* a = mnuFile->addAction(QString::fromLatin1(caption));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, command);
        return a;
    };
    mnuNew = add("&New", QKeySequence(Qt::CTRL | Qt::Key_N), [this] { New(); });
    mnuOpen = add("&Open", QKeySequence(Qt::CTRL | Qt::Key_O), [this] { Open(); });
    mnuLoad = add("&Load Patterns", QKeySequence(Qt::CTRL | Qt::Key_L), [this] { LoadPatterns(); });
    mnuSave = add("&Save", QKeySequence(Qt::CTRL | Qt::Key_S), [this] { Save(); });
    mnuSaveAs = add("Save &As", QKeySequence(Qt::CTRL | Qt::Key_A), [this] { SaveAs(); });
    mnuExportAudio =
        add("&Export Audio...", QKeySequence(Qt::CTRL | Qt::Key_E), [this] { ExportAudio(); });
    // Export MIDI has no shortcut and only emits a signal. Whatever is connected to
    // exportMidiChosen does the writing.
    mnuExportMidi = add("Export &MIDI...", QKeySequence(), [this] { emit exportMidiChosen(); });
    mnuExportMidi->setStatusTip(
        QStringLiteral("Save the song as a Standard MIDI File for other music programs"));
    // The recent entries show their whole path as a tooltip (and in the status line).
    mnuFile->setToolTipsVisible(true);
    // Slot 0 holds the separator, so entries use indices 1..Entries, the same numbers ModRecent
    // takes and OpenRecent(k) receives.
    mnuRecent[0] = mnuFile->addSeparator();
    for (int k = 1; k <= ModRecent::Entries; ++k) {
        mnuRecent[k] = mnuFile->addAction(QString());
        connect(mnuRecent[k], &QAction::triggered, this, [this, k] { OpenRecent(k); });
    }
    mnuSep1 = mnuFile->addSeparator();
    // The window manager closes the window on Alt+F4; the caption only shows the key.
    mnuExit = mnuFile->addAction(QStringLiteral("E&xit\tAlt+F4"));
    connect(mnuExit, &QAction::triggered, this, &FileCommands::Exit);

    // Opening the File menu while the transport plays only stops playback. That opening neither
    // hides the popup lists nor refreshes the recent entries.
    connect(mnuFile, &QMenu::aboutToShow, this, [this] {
        if (engine.transport.playing()) {
            engine.transport.stop();
            return;
        }
        window.HidePopupLists();
        refreshRecentMenu();
    });
}

void FileCommands::ExportAudio() {
    if (!exportHost) return;
    // exportDialog is a QPointer, so it turns null once WA_DeleteOnClose deletes a closed dialog,
    // and the next command builds a fresh one. While the dialog lives, it is raised again rather
    // than doubled.
    if (!exportDialog) {
        exportDialog = new FrmExportAudio(*exportHost, prompts, &window);
        exportDialog->setAttribute(Qt::WA_DeleteOnClose);
    }
    exportDialog->show();
    exportDialog->raise();
    exportDialog->activateWindow();
}

void FileCommands::buildPanelColorsMenu() {
    QMenu* tools = nullptr;
    for (QAction* a : window.menuBar()->actions())
        if (a->menu() && a->text() == QLatin1String("&Tools")) tools = a->menu();
    if (!tools) tools = window.menuBar()->addMenu(QStringLiteral("&Tools"));
    tools->addSeparator();
    mnuPanelColors = tools->addMenu(QStringLiteral("&Panel Colors"));

    // Stores each action in mnuColors[i], with i running 0..5 to fill the array's six slots.
    auto add = [this](int i, const char* caption, auto command) {
        mnuColors[i] = mnuPanelColors->addAction(QString::fromLatin1(caption));
        connect(mnuColors[i], &QAction::triggered, this, command);
    };
    add(0, "Color &1", [this] {
        // Every colour and preset command goes through life.applyPanelCommand with a function that
        // edits the PanelSettings. The colour picker is given the current colour to start from.
        life.applyPanelCommand(
            window, [this](PanelSettings& p) { p.setColor1(prompts.pickColor(p.PanelColor1)); });
    });
    add(1, "Color &2", [this] {
        life.applyPanelCommand(
            window, [this](PanelSettings& p) { p.setColor2(prompts.pickColor(p.PanelColor2)); });
    });
    add(2, "Preset 1", [this] {
        life.applyPanelCommand(window, [](PanelSettings& p) { p.Preset1(AppFolder()); });
    });
    add(3, "Preset 2",
        [this] { life.applyPanelCommand(window, [](PanelSettings& p) { p.Preset2(); }); });
    add(4, "Preset 3",
        [this] { life.applyPanelCommand(window, [](PanelSettings& p) { p.Preset3(); }); });
    add(5, "Background File...", [this] {
        // A cancelled picture dialog returns before any panel setting is touched.
        const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::BackgroundPicture);
        if (!r.ok) return;
        const QString path = qs(r.path);
        life.applyPanelCommand(window, [&path](PanelSettings& p) { p.setBackgroundFile(path); });
    });
}

void FileCommands::refreshRecentMenu() {
    // Every slot 1..Entries takes its visibility, caption and tips from ModRecent, so an emptied
    // slot is hidden rather than left showing stale text.
    mnuRecent[0]->setVisible(recent.separatorVisible());
    for (int k = 1; k <= ModRecent::Entries; ++k) {
        mnuRecent[k]->setText(recent.caption(k));
        const QString path = QDir::toNativeSeparators(recent.path(k));
        mnuRecent[k]->setToolTip(path);
        mnuRecent[k]->setStatusTip(path);
        mnuRecent[k]->setVisible(recent.entryVisible(k));
    }
}

void FileCommands::toolCommand(int index, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
    // Toolbar indices 0 to 2 are New, Save and Open. A right click on Save, or a click with Shift,
    // Ctrl or Alt held, runs Save As instead.
    switch (index) {
    case 0:
        New();
        break;
    case 1:
        if (button == Qt::RightButton ||
            (mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
            SaveAs();
        else
            Save();
        break;
    case 2:
        Open();
        break;
    default:
        break; // the clipboard and song commands
    }
}

// ---------------------------------------------------------------------------------------------
// Commands

bool FileCommands::ConfirmSaveChanges() {
    // The leading :: picks the free function of the same name; calling this member instead would
    // recurse. Save and SaveAs are handed in as the callbacks for the answer that saves.
    return ::steploom::ConfirmSaveChanges(
        identity, prompts, [this] { return Save(); }, [this] { return SaveAs(); });
}

void FileCommands::stopPlayback() {
    if (engine.transport.playing()) engine.transport.stop();
}

bool FileCommands::New() {
    // Playback stops even when the user then cancels the question.
    stopPlayback();
    if (engine.modified() && !ConfirmSaveChanges()) return false;
    // After the reset, the title and the pattern view are redrawn from the new state.
    ResetProject(engine, identity, &window);
    showTitle();
    window.RefreshPattern();
    return true;
}

bool FileCommands::Open() {
    stopPlayback();
    if (engine.modified() && !ConfirmSaveChanges()) return false;
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::OpenProject);
    if (!r.ok) return false;
    const QString path = qs(r.path);
    // A .sng file, in any letter case, is not read as a project. It goes to the piano window, and
    // true is returned.
    if (path.endsWith(QLatin1String(".sng"), Qt::CaseInsensitive)) {
        openPianoSong(path);
        return true;
    }
    // Index 0 makes this a whole-project read. LoadPatterns passes the displayed pattern index
    // instead.
    if (!file.ReadProject(path, 0)) {
        warn(QStringLiteral("Unable to open the file ") + qs(r.title));
        return false;
    }
    opened(path, qs(r.title));
    return true;
}

bool FileCommands::LoadPatterns() {
    // The patterns go to the first empty pattern at or after the displayed one (pattern 100
    // when none is empty before it).
    window.RefreshPattern();
    // Steps forward one pattern at a time while the displayed one is not empty. It stops at index
    // 99 (pattern 100) or after 100 steps, reading PatternEmpty from the window after each
    // setPatternNumber. Example: patterns 1 to 3 are filled and index 1 is shown; it moves to
    // index 2, then to index 3 (pattern 4), which is empty, and stops.
    for (int guard = 0; guard < 100 && engine.displayedPattern() != 99 && !window.PatternEmpty;
         ++guard)
        window.setPatternNumber(engine.displayedPattern() + 1);
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::LoadPatterns);
    if (!r.ok) return false;
    // Pattern 1 makes this a full load, which replaces the project: asked about first, and
    // Cancel leaves the project as it is.
    const bool fullLoad = engine.displayedPattern() == 0;
    if (fullLoad && engine.modified() && !ConfirmSaveChanges()) return false;
    // A failed read returns false with no warning and leaves the project unmarked.
    if (!file.ReadProject(qs(r.path), engine.displayedPattern())) return false;
    window.RefreshPattern();
    // Either kind of load leaves the project marked modified, so a later New, Open or close asks
    // about saving.
    engine.markModified();
    showTitle(); // a full load reset the project to untitled
    return true;
}

bool FileCommands::Save() {
    // An untitled project has no path, so Save falls through to the Save As dialog and returns its
    // result.
    if (identity.ProjectPath.isEmpty()) return SaveAs();
    if (!file.WriteProject(identity.ProjectPath)) {
        warn(QStringLiteral("Unable to save the file ") + identity.ProjectTitle);
        // On failure the modified flag stays set, so the edits still count as unsaved.
        identity.SaveSucceeded = false;
        return false;
    }
    identity.SaveSucceeded = true;
    // Marks the project clean only after the write succeeded.
    engine.vars.Modified.store(0);
    return true;
}

bool FileCommands::SaveAs() {
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::SaveProjectAs);
    // A cancelled dialog sets SaveSucceeded to false and returns false, just as a failed write
    // does.
    if (!r.ok) {
        identity.SaveSucceeded = false;
        return false;
    }
    const QString path = qs(r.path);
    if (!file.WriteProject(path)) {
        warn(QStringLiteral("Unable to save the file ") + qs(r.title));
        identity.SaveSucceeded = false;
        return false;
    }
    // The new path becomes the project's identity, and enters the recent list, only after the
    // write succeeds.
    identity.setProject(path, qs(r.title));
    showTitle();
    recent.AddRecentFile(path);
    refreshRecentMenu();
    identity.SaveSucceeded = true;
    engine.vars.Modified.store(0);
    return true;
}

bool FileCommands::OpenRecent(int entry) {
    stopPlayback();
    const QString path = recent.path(entry);
    // An empty slot does nothing and asks nothing.
    if (path.isEmpty()) return false;
    if (engine.modified() && !ConfirmSaveChanges()) return false;
    // A file that is gone or cannot be read leaves the menu.
    if (!FileExists(path) || !file.ReadProject(path, 0)) {
        recent.RemoveMissingRecent(entry, prompts);
        refreshRecentMenu();
        return false;
    }
    opened(path, FileNameOf(path));
    return true;
}

bool FileCommands::DropProject(const QStringList& files) {
    stopPlayback();
    // An empty list returns before the question; otherwise only the first dropped file is used.
    if (files.isEmpty()) return false;
    const QString path = files.constFirst();
    if (engine.modified() && !ConfirmSaveChanges()) return false;
    // Whatever the extension: a file that is no project is reported as unreadable.
    if (!file.ReadProject(path, 0)) {
        warn(QStringLiteral("Unable to open the file ") + FileNameOf(path));
        return false;
    }
    opened(path, FileNameOf(path));
    return true;
}

bool FileCommands::OpenPath(const QString& path) {
    // A .sng path skips the save question and stops playback here. Any other path goes through
    // DropProject, which stops playback and asks.
    if (path.endsWith(QLatin1String(".sng"), Qt::CaseInsensitive)) {
        stopPlayback();
        openPianoSong(path);
        return true;
    }
    return DropProject({path});
}

void FileCommands::Exit() {
    // close() sends a Close event, and the event filter routes it to queryClose.
    window.close();
}

bool FileCommands::queryClose() {
    // In song mode the File menu is disabled: the song window closes instead.
    MainWindowSongMode* songMode = window.songMode();
    // A disabled File menu is taken to mean song mode. Without a song-mode object, the normal
    // close path runs.
    if (!mnuFile->menuAction()->isEnabled() && songMode) {
        songMode->closeSongWindow();
        return false;
    }
    stopPlayback();
    if (engine.modified() && !ConfirmSaveChanges()) return false;
    // The close goes through: edits the user chose not to save are given up only now.
    engine.vars.Modified.store(0);
    return true;
}

void FileCommands::opened(const QString& path, const QString& title) {
    // The shared last step of Open, OpenRecent and DropProject. The identity is set first, so
    // showTitle reads the new title; then the recent list is updated and the modified flag
    // cleared.
    identity.setProject(path, title);
    showTitle();
    window.RefreshPattern();
    recent.AddRecentFile(path);
    refreshRecentMenu();
    engine.vars.Modified.store(0);
    // Samples the project names but that were not found: named once, with "Locate...".
    file.waveSlots().offerToLocateMissing();
}

void FileCommands::showTitle() {
    window.showProjectTitle(identity.windowTitle());
}

void FileCommands::warn(const QString& text) {
    // Warnings carry the product name as their caption and a warning icon.
    prompts.message(text.toStdString(), ProductName, PromptIcon::Warning);
}

void FileCommands::openPianoSong(const QString& path) {
    // An open piano window is closed first, so the final toggle reopens it after
    // pianoSongRequested has handed over the path.
    if (window.pianoShown()) window.togglePiano(); // closes it
    emit pianoSongRequested(path);
    window.togglePiano();
}

void FileCommands::showAbout() {
    // The splash is shown modally from the stack and destroyed when exec returns.
    formSplash about(&window);
    about.Initialize();
    about.exec();
}

bool FileCommands::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window) {
        switch (event->type()) {
        case QEvent::Close:
            // Refused (unsaved work kept, or song mode ended instead): the window stays open
            // and the program running.
            if (!queryClose()) {
                event->ignore();
                return true;
            }
            // An accepted close goes on to the window as usual.
            break;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // DragEnter and DragMove accept only data that carries URLs. Returning true in either
            // case keeps the event from reaching the window.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasUrls()) drag->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList files = localFiles(drop->mimeData());
            // The drop is accepted even when it holds no local file; non-local URLs are then
            // ignored without a message.
            drop->acceptProposedAction();
            if (!files.isEmpty()) DropProject(files);
            return true;
        }
        default:
            break;
        }
    }
    // Other objects and other event types fall through to the default handling.
    return QObject::eventFilter(watched, event);
}

} // namespace steploom
