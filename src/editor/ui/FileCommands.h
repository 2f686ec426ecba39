// The main window's file commands and their menus: the "&File" menu (New, Open, Load Patterns,
// Save, Save As, Export MIDI, the four recent entries, Exit), the toolbar's New, Save and Open,
// projects dropped on the window, the save-changes question before New, Open, a recent entry, a
// drop, a full Load Patterns and closing, the window title, the "&Panel Colors" menu of the Tools
// menu and the about box of the Help menu. Dialogs go through Prompts. The window must outlive it.
// UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class QAction;
class QMenu;

namespace steploom {

class Engine;
class ExportAudioHost;
class FrmExportAudio;
class FrmStepLoom;
class ModRecent;
class ProjectFile;
class ProjectIdentity;
class Prompts;
class WindowSettings;

class FileCommands : public QObject {
    Q_OBJECT
public:
    FileCommands(FrmStepLoom& window, Engine& engine, Prompts& prompts, ProjectFile& file,
                 ProjectIdentity& identity, WindowSettings& life);
    ~FileCommands() override;

    // The commands. Each returns whether it did what it was asked.
    bool New();
    bool Open();
    bool LoadPatterns();
    bool Save();
    bool SaveAs();
    bool OpenRecent(int entry); // 1..4
    // File > "Export Audio...": shows the export dialog (modeless; one at a time), whose jobs
    // come from `host` (nothing happens without one).
    void ExportAudio();
    void setExportAudioHost(ExportAudioHost* host) { exportHost = host; }
    void Exit();                // closes the window; the close may be cancelled
    bool DropProject(const QStringList& files);
    // A file handed over from outside (a later start of the program): a piano song goes to the
    // piano window, anything else opens as a dropped project does (the save-changes question
    // first).
    bool OpenPath(const QString& path);

    // "Save changes to ...?" with Yes, No, Cancel; true when the caller may go on. A command
    // asks it at most once, before it changes anything: Cancel, or a save that fails or is
    // cancelled, leaves the project exactly as it was.
    bool ConfirmSaveChanges();
    // Asked before the window closes (its close event comes here first): false keeps the
    // window and the program running; in song mode the song window closes instead.
    bool queryClose();

    // Shows the recent list in the menu (after the life cycle changed it, too).
    void refreshRecentMenu();


    QMenu* mnuFile = nullptr;
    QAction *mnuNew = nullptr, *mnuOpen = nullptr, *mnuLoad = nullptr, *mnuSave = nullptr,
            *mnuSaveAs = nullptr, *mnuSep1 = nullptr, *mnuExit = nullptr,
            *mnuExportAudio = nullptr;
    QAction* mnuExportMidi = nullptr; // "Export &MIDI...", told by exportMidiChosen
    // 0 = the separator in front of the entries; each entry's tooltip and status tip is its
    // whole path.
    std::array<QAction*, 5> mnuRecent{};
    QMenu* mnuPanelColors = nullptr;
    std::array<QAction*, 6> mnuColors{}; // Color 1, Color 2, Preset 1..3, Background File...

signals:
    // Open chose a piano song (.sng): the piano window opens with it as SongFilename.
    void pianoSongRequested(const QString& path);
    // "Export &MIDI...": the program writes the song as a Standard MIDI File.
    void exportMidiChosen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildFileMenu();
    void buildPanelColorsMenu();
    void toolCommand(int index, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void stopPlayback();
    // Open step 5: the loaded project becomes the current one.
    void opened(const QString& path, const QString& title);
    void showTitle();
    void warn(const QString& text);
    void openPianoSong(const QString& path);
    void showAbout();

    FrmStepLoom& window;
    Engine& engine;
    Prompts& prompts;
    ProjectFile& file;
    ProjectIdentity& identity;
    WindowSettings& life;
    ModRecent& recent;
    ExportAudioHost* exportHost = nullptr;
    QPointer<FrmExportAudio> exportDialog;
};

} // namespace steploom
