// Binds the pattern-editing commands to the main window: the menus "Pattern &Edit",
// "&Kit Edit", the clip items of "&Synth Edit" and "&Wave Edit", the toolbar's clip buttons with
// their pop-up menu, New Pattern, Add Pattern, the transpose and description dialogs, and the
// window's key preview (every key press and release of the window goes to MainKeyCommands
// before its controls see it). It knows the window only through EditBindingTargets, so the
// window decides where things go and what its own actions (piano, song mode) do. UI thread.
#pragma once

#include "controls/KeyRepeatGuard.h"
#include "editor/EditMenuModel.h"
#include "editor/MainKeyCommands.h"
#include "editor/PatternClipboard.h"
#include "editor/PatternCommands.h"
#include "editor/UndoHistory.h"
#include "editor/ui/FrmTranspose.h"
#include "system/Prompts.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QKeyEvent;
class QMainWindow;
class QMenu;

namespace steploom {

struct EditBindingTargets {
    QMainWindow* window = nullptr; // menus go to its menu bar; its keys are previewed
    // An existing "&Synth Edit" menu that keeps its own Write Synth, Cursor Follow Beats and
    // Sorted List items; the steps and synth pattern items are put in front of them. When
    // null the binding makes the whole menu itself.
    QMenu* synthEditMenu = nullptr;
    // Where the toolbar's clip pop-up opens for toolbar button `index` (global position).
    std::function<QPoint(int index)> toolPopupPosition;
    // chkLock ("Disable") is checked.
    std::function<bool()> disableLock;
    // The song window is showing (the File menu is disabled).
    std::function<bool()> songModeShowing;
    // Wave track t has a stored sample path.
    std::function<bool(int)> waveTrackHasSample;
    // What only the window does after a key: the piano window, song mode.
    std::function<void(KeyAction)> keyAction;
    // After every key press the preview handled: show the cursor, the note captions and the
    // length (the cursor and cells may have changed).
    std::function<void()> afterKey;
    // After "Write Synth" and "&Sorted List" when the binding made the Synth Edit menu.
    std::function<void(EditMenuAction)> menuAction;
    // Description `pattern` changed: lstPattern item and LblPtrnNo caption.
    std::function<void(int pattern)> descriptionChanged;
    // After undo or redo: the window shows the whole project again.
    std::function<void()> afterUndo;
};

class EditBinding : public QObject {
    Q_OBJECT
public:
    EditBinding(Engine& engine, Prompts& prompts, PatternEditor& editor,
                EditBindingTargets targets);
    ~EditBinding() override;

    PatternClipboard& clipboard() { return clip; }
    PatternCommands& patterns() { return commands; }
    EditMenuModel& menuModel() { return model; }
    MainKeyCommands& keys() { return keyCommands; }

    // The action of a menu item, or nullptr.
    QAction* action(EditCommand command) const;
    QMenu* menu(EditMenuId id) const;
    QMenu* mnuToolCopy = nullptr;
    int ToolAction = 0;

    // A toolbar button released (the clip buttons 3..5 and New Pattern 12; others ignored, and
    // all of them while the song window shows).
    void toolReleased(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // btnAddPattern.
    void addPattern();
    // CmdTrans: stop, ask, transpose.
    void transpose();
    // LblPtrnNo double click and "&Edit Description..." (F4).
    void editDescription();

    // The key preview; true when the key is used up.
    bool keyPressed(QKeyEvent* event);
    void keyReleased(QKeyEvent* event);
    void keyUp(const QKeyEvent& event);

    // The transpose dialog while it is loaded (after a cancel it stays, hidden).
    FrmTranspose* transposeDialog() const { return transposeDlg; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QAction* addItem(QMenu* menu, const EditMenuItem& item);
    void menuOpening(EditMenuId id);
    // Enabled = the model's answer (Paste follows its clipboard) while the item's menu is.
    void refreshEnabled();
    void run(EditCommand command);
    float noteLength() const { return cur.currentNoteLength(); }
    static bool passesOn(int qtKey);

    Engine& e;
    Prompts& prompts;
    PatternEditor& cur;
    EditBindingTargets t;
    PatternClipboard clip;
    PatternCommands commands;
    EditMenuModel model;
    MainKeyCommands keyCommands;
    // Tells a held key's repeats (also those X sends as a release and a press) from new presses.
    KeyRepeatGuard keyRepeats{[this](const QKeyEvent& release) { keyUp(release); }};
    std::map<EditCommand, QAction*> actions;
    std::map<EditMenuId, QMenu*> menus;
    std::map<EditCommand, EditMenuId> menuOf;
    QPointer<FrmTranspose> transposeDlg;
    UndoHistory undoHistory{e};
    QTimer checkpointTimer;
    bool checkpointQueued = false;
    void queueCheckpoint();
    void refreshUndoItems();

public:
    // The undo history of the project's edits; the window resets it on New and Open.
    UndoHistory& history() { return undoHistory; }
    QAction *mnuUndo = nullptr, *mnuRedo = nullptr;
    // Undo (false) or redo (true), then the windows show the result.
    void undoRedo(bool redo);
};

} // namespace steploom
