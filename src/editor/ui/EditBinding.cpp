#include "editor/ui/EditBinding.h"

#include "editor/Transpose.h"
#include "editor/ui/FrmPatternDesc.h"
#include "editor/ui/FrmTranspose.h"
#include "system/VirtualKeyMap.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace steploom {

EditBinding::EditBinding(Engine& engine, Prompts& prompts, PatternEditor& cursor,
                         EditBindingTargets targets)
    : QObject(targets.window), e(engine), prompts(prompts), cur(cursor), t(std::move(targets)),
      clip(engine), commands(engine, clip, cursor),
      model(
          engine, clip, commands, [this] { return cur.cursorTrack(); },
          [this] { return cur.currentNoteLength(); }),
      keyCommands(engine, cursor) {
    buildMenus();
    mnuToolCopy = new QMenu(t.window);
    const std::pair<const char*, ClipSection> popup[] = {{"Kit Pattern", ClipSection::Kit},
                                                         {"Synth Notes", ClipSection::Synth},
                                                         {"Wave Pattern", ClipSection::Wave}};
    for (const auto& [caption, section] : popup) {
        QAction* a = mnuToolCopy->addAction(QString::fromLatin1(caption));
        connect(a, &QAction::triggered, this,
                [this, s = section] { clip.toolbarPopupChoice(s, ToolAction, noteLength()); });
    }
    // The Paste items and their shortcuts follow the clipboards as they fill, and the items of
    // a disabled menu (song mode) keep their shortcuts quiet too.
    clip.flagsChanged = [this] { refreshEnabled(); };
    for (const auto& [id, m] : menus)
        connect(m->menuAction(), &QAction::changed, this, &EditBinding::refreshEnabled);
    refreshEnabled();
    // Key preview: the window sees every key before its controls do.
    qApp->installEventFilter(this);

    // Each user command becomes one undo step: a checkpoint once the input event that ran it
    // has been handled, and every 200 ms for commands that finish inside a dialog's loop.
    undoHistory.restored = [this] {
        if (t.afterUndo) t.afterUndo();
    };
    checkpointTimer.setInterval(200);
    connect(&checkpointTimer, &QTimer::timeout, this, [this] {
        if (undoHistory.checkpoint()) refreshUndoItems();
    });
    checkpointTimer.start();
}

void EditBinding::queueCheckpoint() {
    if (checkpointQueued) return;
    checkpointQueued = true;
    QTimer::singleShot(0, this, [this] {
        checkpointQueued = false;
        if (undoHistory.checkpoint()) refreshUndoItems();
    });
}

void EditBinding::refreshUndoItems() {
    const QMenu* m = menu(EditMenuId::PatternEdit);
    const bool on = !m || m->menuAction()->isEnabled();
    if (mnuUndo) mnuUndo->setEnabled(on && undoHistory.canUndo());
    if (mnuRedo) mnuRedo->setEnabled(on && undoHistory.canRedo());
}

void EditBinding::undoRedo(bool redo) {
    e.listener().hidePopupLists();
    redo ? undoHistory.redo() : undoHistory.undo();
    refreshUndoItems();
}

EditBinding::~EditBinding() {
    clip.flagsChanged = nullptr;
    if (qApp) qApp->removeEventFilter(this);
}

QAction* EditBinding::action(EditCommand command) const {
    const auto it = actions.find(command);
    return it == actions.end() ? nullptr : it->second;
}

QMenu* EditBinding::menu(EditMenuId id) const {
    const auto it = menus.find(id);
    return it == menus.end() ? nullptr : it->second;
}

QAction* EditBinding::addItem(QMenu* m, const EditMenuItem& item) {
    auto* a = new QAction(QString::fromLatin1(item.caption.c_str()), m);
    if (!item.shortcut.empty())
        a->setShortcut(QKeySequence(QString::fromLatin1(item.shortcut.c_str())));
    a->setCheckable(item.checkable);
    a->setChecked(model.checked(item.command));
    const EditCommand c = item.command;
    connect(a, &QAction::triggered, this, [this, c] { run(c); });
    actions[c] = a;
    return a;
}

void EditBinding::buildMenus() {
    QMenuBar* bar = t.window->menuBar();
    QAction* synthAction = t.synthEditMenu ? t.synthEditMenu->menuAction() : nullptr;
    // The menu after Synth Edit, so that Wave Edit follows it directly.
    QAction* afterSynth = nullptr;
    if (synthAction) {
        const auto list = bar->actions();
        const int i = static_cast<int>(list.indexOf(synthAction));
        if (i >= 0 && i + 1 < list.size()) afterSynth = list[i + 1];
    }
    for (const EditMenu& menuDef : EditMenuModel::Menus()) {
        QMenu* m = nullptr;
        QAction* before = nullptr; // insert items in front of this one
        if (menuDef.id == EditMenuId::SynthEdit && t.synthEditMenu) {
            m = t.synthEditMenu;
            const auto existing = m->actions();
            before = existing.isEmpty() ? nullptr : existing.front();
        } else {
            m = new QMenu(QString::fromLatin1(menuDef.caption.c_str()), t.window);
            QAction* anchor = nullptr;
            if (menuDef.id == EditMenuId::WaveEdit)
                anchor = afterSynth;
            else if (menuDef.id != EditMenuId::SynthEdit)
                anchor = synthAction;
            if (anchor)
                bar->insertMenu(anchor, m);
            else
                bar->addMenu(m);
        }
        menus[menuDef.id] = m;
        QMenu* sub = nullptr;
        for (const EditMenuItem& item : menuDef.items) {
            const bool theirs =
                t.synthEditMenu && (item.command == EditCommand::CursorFollowBeats ||
                                    item.command == EditCommand::SortedList ||
                                    item.command == EditCommand::WriteSynth);
            if (theirs) continue;
            if (item.separatorBefore) m->insertSeparator(before);
            QMenu* target = m;
            if (!item.submenu.empty()) {
                if (!sub) {
                    sub = new QMenu(QString::fromLatin1(item.submenu.c_str()), m);
                    m->insertMenu(before, sub);
                }
                target = sub;
            }
            QAction* a = addItem(target, item);
            target == m ? m->insertAction(before, a) : sub->addAction(a);
            menuOf[item.command] = menuDef.id;
        }
        if (before) m->insertSeparator(before);
        if (menuDef.id == EditMenuId::PatternEdit) {
            // Undo and Redo head the menu; Ctrl+Y keeps "Delete All Pattern".
            const QList<QAction*> items = m->actions();
            QAction* first = items.isEmpty() ? nullptr : items.front();
            mnuUndo = new QAction(QStringLiteral("&Undo"), m);
            mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
            mnuRedo = new QAction(QStringLiteral("&Redo"), m);
            mnuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
            m->insertAction(first, mnuUndo);
            m->insertAction(first, mnuRedo);
            m->insertSeparator(first);
            connect(mnuUndo, &QAction::triggered, this, [this] { undoRedo(false); });
            connect(mnuRedo, &QAction::triggered, this, [this] { undoRedo(true); });
        }
        const EditMenuId id = menuDef.id;
        connect(m, &QMenu::aboutToShow, this, [this, id] { menuOpening(id); });
    }
}

void EditBinding::menuOpening(EditMenuId id) {
    model.menuOpening(id);
    undoHistory.checkpoint();
    refreshEnabled();
    for (auto& [command, a] : actions)
        if (a->isCheckable()) a->setChecked(model.checked(command));
}

void EditBinding::refreshEnabled() {
    for (auto& [command, a] : actions) {
        const auto in = menuOf.find(command);
        const QMenu* m = in == menuOf.end() ? nullptr : menu(in->second);
        a->setEnabled(model.enabled(command) && (!m || m->menuAction()->isEnabled()));
    }
    refreshUndoItems();
}

void EditBinding::run(EditCommand command) {
    const EditMenuAction out = model.run(command, t.waveTrackHasSample);
    switch (out) {
    case EditMenuAction::OpenDescription:
        editDescription();
        return;
    case EditMenuAction::None:
        return;
    case EditMenuAction::RebuildInstrumentLists:
    case EditMenuAction::WriteModeChanged:
        if (QAction* a = action(command)) a->setChecked(model.checked(command));
        if (t.menuAction) t.menuAction(out);
        return;
    }
}

void EditBinding::toolReleased(int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    // While the song window shows, the clip buttons act on the song list instead.
    if (t.songModeShowing && t.songModeShowing()) return;
    const int shift = VirtualKeyMap::ShiftState(modifiers);
    const bool right = button == Qt::RightButton;
    if (index == 12) {
        commands.newPattern(right, shift, t.waveTrackHasSample);
        return;
    }
    if (index < 3 || index > 5) return;
    if (clip.toolbarRelease(index, right, shift, noteLength())) return;
    ToolAction = index;
    mnuToolCopy->popup(t.toolPopupPosition ? t.toolPopupPosition(index) : QCursor::pos());
}

void EditBinding::addPattern() {
    commands.addPattern();
}

void EditBinding::transpose() {
    Transpose::BeforeDialog(e);
    if (!transposeDlg) transposeDlg = new FrmTranspose(t.window);
    const QString tag = transposeDlg->runModal();
    if (tag.isEmpty()) return; // the dialog stays loaded, hidden
    const TransposeScope scope = transposeDlg->scope();
    transposeDlg->deleteLater();
    transposeDlg = nullptr;
    Transpose::Run(e, tag.toStdString(), scope, cur.cursorTrack());
}

void EditBinding::editDescription() {
    e.listener().hidePopupLists();
    FrmPatternDesc dlg(e, prompts, t.window);
    dlg.PatternNo = e.displayedPattern();
    connect(&dlg, &FrmPatternDesc::descriptionChanged, this, [this](int p) {
        if (t.descriptionChanged) t.descriptionChanged(p);
    });
    dlg.runModal();
}

bool EditBinding::keyPressed(QKeyEvent* ev) {
    const int key = VirtualKeyMap::FromQtKey(ev->key(), ev->modifiers() & Qt::KeypadModifier);
    const int shift = VirtualKeyMap::ShiftState(ev->modifiers());
    KeyContext context;
    context.songModeShowing = t.songModeShowing && t.songModeShowing();
    context.disableLock = t.disableLock && t.disableLock();
    const KeyOutcome out = keyCommands.keyDown(key, shift, context, keyRepeats.pressIsRepeat(*ev));
    if (out.action != KeyAction::None && t.keyAction) t.keyAction(out.action);
    if (t.afterKey) t.afterKey();
    if (out.swallow) return true;
    return !passesOn(ev->key());
}

// Tab moves the focus; every other key was handled here (Enter presses Play through the
// window) and would only make the focused control act a second time. A key that passes on may
// come through the preview again as it travels up to the parents; for Tab that does nothing.
bool EditBinding::passesOn(int qtKey) {
    return qtKey == Qt::Key_Tab || qtKey == Qt::Key_Backtab;
}

void EditBinding::keyReleased(QKeyEvent* ev) {
    if (!keyRepeats.takeRelease(*ev)) keyUp(*ev);
}

void EditBinding::keyUp(const QKeyEvent& ev) {
    keyCommands.keyUp(VirtualKeyMap::FromQtKey(ev.key(), ev.modifiers() & Qt::KeypadModifier),
                      VirtualKeyMap::ShiftState(ev.modifiers()));
}

bool EditBinding::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    // After any input the command it ran becomes an undo step.
    if (type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease ||
        type == QEvent::Drop || type == QEvent::Wheel || type == QEvent::MouseButtonDblClick)
        queueCheckpoint();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    // Only keys meant for the main window itself, not for its menus or dialogs.
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || w->window() != t.window) return false;
    // An open menu hands the keys it does not use (Left and Right at its edge) to the menu bar,
    // which moves to the neighbouring menu; they are not the window's keys.
    if (qobject_cast<QMenuBar*>(w)) return false;
    // A window inside this one that previews its own keys (the song window).
    for (QWidget* p = w; p && p != t.window; p = p->parentWidget())
        if (p->property("steploomOwnKeys").toBool()) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyPress) return keyPressed(key);
    keyReleased(key);
    return passesOn(key->key()) ? false : true;
}

} // namespace steploom
