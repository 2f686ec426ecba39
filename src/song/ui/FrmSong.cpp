/*
 * The song window: it builds its controls by hand, lays them out for the beat length, and drives
 * the SongPlayer from buttons, keys, list releases and pattern drops. Every edit of the
 * arrangement goes through the SongListEditor `model`, and refreshList then mirrors the model into
 * LstSong. FrmSong::PlaySong and FrmSong::Stop wrap the player's own calls and switch the editing
 * controls off and on around playback. TmrStop polls PlayOnce to end a single-entry pass, and
 * TmrRecording watches the recorder for its size limit and for the tail that follows Stop. A WAVE
 * recording runs Record, PlaySong, Stop (which sets tailPending), endTail, finishRecording and
 * finally unload.
 */
#include "song/ui/FrmSong.h"
#include "controls/ControlNames.h"

#include "controls/Spinner.h"
#include "controls/ValueLabel.h"
#include "engine/Engine.h"
#include "engine/ProductName.h"
#include "files/FileDialogKind.h"
#include "files/ShowFileDialog.h"
#include "system/Prompts.h"
#include "system/VirtualKeyMap.h"
#include "song/SongPlayer.h"
#include "song/StandardMidiFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace steploom {

namespace {
// What the pattern label carries when it is dragged onto the song list.
const char* const PatternMime = "application/x-steploom-song-pattern";

// Zero-pads to at least three digits, so 7 gives "007"; the field width is a minimum, so a longer
// number keeps all its digits.
QString three(int v) {
    return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
}

// A 14x12 transparent pixmap drawn with antialiasing and no pen, so the caller's brush fills each
// shape without an outline.
QIcon symbolIcon(const std::function<void(QPainter&)>& draw) {
    QPixmap icon(14, 12);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    draw(p);
    return QIcon(icon);
}
} // namespace

FrmSong::FrmSong(Engine& engine, SongPlayer& songPlayer, Prompts& pr, SongWindowHost& h,
                 SongRecordingDevice* rec, QWidget* parent)
    : QWidget(parent), e(engine), player(songPlayer), prompts(pr), host(h), recorder(rec),
      model(engine), scale(DisplayScale::Current()) {
    // build must run before nameControls, which names the widgets build creates. The timers are
    // only configured here and are started later by playSelectedEntry, listReleased and Record.
    setObjectName(QStringLiteral("FrmSong"));
    // The main window's key rules leave this window's keys alone: it previews its own.
    setProperty("steploomOwnKeys", true);
    setWindowTitle(QString::fromLatin1(ProductName) + QStringLiteral(" - Song Mode"));
    setAutoFillBackground(true);
    setFont(scale.font());
    build();
    nameControls();
    TmrStop.setInterval(SongPlayer::PollIntervalMs);
    // PlayOnce stays nonzero until the single pass has been played. The timer is stopped before
    // Stop, although Stop also stops it.
    connect(&TmrStop, &QTimer::timeout, this, [this] {
        // The single entry has been played: stop.
        if (e.vars.PlayOnce.load() != 0) return;
        TmrStop.stop();
        Stop();
    });
    TmrRecording.setInterval(RecordingPollMs);
    // Without a recorder this does nothing. While recording, reaching the size limit calls Stop,
    // which only starts the tail. After Stop, the tail is ended by the recorder or by the
    // MaxTailWaitMs clock.
    connect(&TmrRecording, &QTimer::timeout, this, [this] {
        if (!recorder) return;
        if (Recording && recorder->limitReached())
            Stop();
        // The tail ends when the sound has died away, or after a while on the wall clock
        // should the output have stopped rendering.
        else if (tailPending && (recorder->tailDone() || tailClock.elapsed() > MaxTailWaitMs))
            endTail();
    });
    // The filter is installed on the whole application, so eventFilter sees every event and has to
    // pick out this window's own.
    qApp->installEventFilter(this);
}

FrmSong::~FrmSong() {
    // The filter is removed first so no event reaches a window that is being destroyed. unload
    // runs only when the window is still loaded.
    qApp->removeEventFilter(this);
    if (Loaded) unload();
}

void FrmSong::build() {
    // LstSong fills column by column (top to bottom, then wrapping to the next column), so it
    // scrolls only sideways.
    LstSong = new QListWidget(this);
    LstSong->setObjectName(QStringLiteral("LstSong"));
    LstSong->setFlow(QListView::TopToBottom);
    LstSong->setWrapping(true);
    LstSong->setResizeMode(QListView::Adjust);
    LstSong->setUniformItemSizes(true);
    LstSong->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    LstSong->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LstSong->setSelectionMode(QAbstractItemView::SingleSelection);
    LstSong->viewport()->setAcceptDrops(true);
    // Keeps the model's selection in step with the list. refreshList blocks signals so its own
    // setCurrentRow does not echo back here.
    connect(LstSong, &QListWidget::currentRowChanged, this, [this](int row) { model.select(row); });
    connect(LstSong, &QListWidget::itemDoubleClicked, this, [this] { playSelectedEntry(); });

    transportFrame = new QWidget(this);
    editFrame = new QWidget(this);
    auto button = [this](QWidget* frame, const char* caption, const char* tip) {
        auto* b = new QPushButton(QString::fromLatin1(caption), frame);
        if (tip) b->setToolTip(QString::fromLatin1(tip));
        b->setFocusPolicy(Qt::StrongFocus);
        return b;
    };
    const int bw = px(56), bh = px(22), gap = px(4), fw = 2 * bw + gap;
    // Cells are bw x bh with a gap between them, and a span also covers the gaps it crosses. With
    // px(n) = n, cell (1, 2) sits at x 60, y 52, and a span of 2 is 116 wide, which is fw.
    auto place = [&](QWidget* w, int col, int row, int span = 1) {
        w->setGeometry(col * (bw + gap), row * (bh + gap), span * bw + (span - 1) * gap, bh);
    };

    CmdSongRun = button(transportFrame, "Play", nullptr);
    CmdSongRun->setDefault(true);
    place(CmdSongRun, 0, 0);
    CmdPlayEntry = button(transportFrame, "", "Play Pattern - Single Loop");
    CmdPlayEntry->setIcon(symbolIcon([](QPainter& p) {
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon() << QPoint(1, 0) << QPoint(9, 6) << QPoint(1, 12));
        p.drawRect(10, 0, 3, 12);
    }));
    place(CmdPlayEntry, 1, 0);
    CmdSongStop = button(transportFrame, "Stop", nullptr);
    place(CmdSongStop, 0, 1);
    CmdRecord = button(transportFrame, "", "Record a WAVE");
    CmdRecord->setIcon(symbolIcon([](QPainter& p) {
        p.setBrush(QColor(200, 0, 0));
        p.drawEllipse(QRectF(2, 1, 10, 10));
    }));
    place(CmdRecord, 1, 1);
    CmdPiano = button(transportFrame, "Piano", nullptr);
    place(CmdPiano, 0, 2);
    CmdMixer = button(transportFrame, "Mixer", nullptr);
    place(CmdMixer, 1, 2);
    CmdSaveMidi = button(transportFrame, "", "Save MIDI");
    CmdSaveMidi->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    place(CmdSaveMidi, 0, 3);
    ChkLoopSong = new QCheckBox(QStringLiteral("Loop Song"), transportFrame);
    // The check box spans both columns, and the frame is sized to hold five rows.
    place(ChkLoopSong, 0, 4, 2);
    transportFrame->resize(fw, 5 * (bh + gap));

    LblPattern = new QLabel(QStringLiteral("Pattern:"), editFrame);
    place(LblPattern, 0, 0);
    LblSongPtrn = new ValueLabel(QStringLiteral("001"), editFrame);
    LblSongPtrn->setObjectName(QStringLiteral("LblSongPtrn"));
    // The label and the spinner share the second cell: the label takes bw - px(14) and the
    // 13-pixel spinner sits at the cell's right edge.
    LblSongPtrn->setGeometry(bw + gap, 0, bw - px(14), bh);
    VsbSongPtrn = new Spinner(1, Patterns, 1, editFrame);
    VsbSongPtrn->setGeometry(2 * bw + gap - px(13), 0, px(13), bh);
    CmdAdd = button(editFrame, "Add", "Add pattern");
    place(CmdAdd, 0, 1);
    CmdAddNext = button(editFrame, "Add+", "Add and select next pattern");
    place(CmdAddNext, 1, 1);
    CmdInsertBefore = button(editFrame, "Insert Before", nullptr);
    place(CmdInsertBefore, 0, 2, 2);
    CmdInsertAfter = button(editFrame, "Insert After", nullptr);
    place(CmdInsertAfter, 0, 3, 2);
    CmdReplace = button(editFrame, "Replace", "Replace pattern");
    place(CmdReplace, 0, 4);
    CmdDelete = button(editFrame, "Delete", nullptr);
    place(CmdDelete, 1, 4);
    CmdClearAll = button(editFrame, "Clear All", nullptr);
    place(CmdClearAll, 0, 5, 2);
    editFrame->resize(fw, 6 * (bh + gap));

    ChkPlaySelected = new QCheckBox(QStringLiteral("Play selected pattern"), this);
    ChkPlaySelected->resize(fw + px(20), bh);
    CmdClose = button(this, "Close", nullptr);
    CmdClose->resize(fw, bh);

    // The pattern popup: a hidden five-column list of every pattern's description, filled by load.
    // Its row is the pattern number minus one.
    lstPattern = new QListWidget(this);
    lstPattern->setObjectName(QStringLiteral("lstPattern"));
    lstPattern->setFlow(QListView::TopToBottom);
    lstPattern->setWrapping(true);
    lstPattern->setResizeMode(QListView::Adjust);
    lstPattern->setUniformItemSizes(true);
    lstPattern->hide();

    connect(CmdSongRun, &QPushButton::clicked, this, [this] {
        // The Play button always starts at entry 0. The piano window, when open, gets the focus
        // back so its keys play.
        PlaySong(false, 0);
        if (host.pianoOpen()) host.focusPiano();
    });
    connect(CmdPlayEntry, &QPushButton::clicked, this, [this] { playSelectedEntry(); });
    connect(CmdSongStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(CmdRecord, &QPushButton::clicked, this, [this] { Record(); });
    connect(CmdSaveMidi, &QPushButton::clicked, this, [this] { saveMidiButton(); });
    connect(CmdPiano, &QPushButton::clicked, this, [this] { host.openPiano(); });
    connect(CmdMixer, &QPushButton::clicked, this, [this] {
        // The focus change is processed before the mixer window opens.
        LstSong->setFocus();
        QCoreApplication::processEvents();
        host.openMixer();
    });
    connect(CmdClose, &QPushButton::clicked, this, [this] { unload(); });
    connect(ChkLoopSong, &QCheckBox::clicked, this,
            [this](bool on) { e.vars.LoopSong.store(on ? -1 : 0); });
    connect(CmdAdd, &QPushButton::clicked, this, [this] { runEdit(&SongListEditor::add); });
    connect(CmdAddNext, &QPushButton::clicked, this,
            [this] { runEdit(&SongListEditor::addNext); });
    connect(CmdInsertBefore, &QPushButton::clicked, this,
            [this] { runEdit(&SongListEditor::insertBefore); });
    connect(CmdInsertAfter, &QPushButton::clicked, this,
            [this] { runEdit(&SongListEditor::insertAfter); });
    connect(CmdReplace, &QPushButton::clicked, this, [this] { runEdit(&SongListEditor::replace); });
    connect(CmdDelete, &QPushButton::clicked, this, [this] { runEdit(&SongListEditor::remove); });
    connect(CmdClearAll, &QPushButton::clicked, this,
            [this] { runEdit(&SongListEditor::clearAll); });

    // A spinner step sets the chooser, shows it as three digits and closes the popup.
    connect(VsbSongPtrn, &Spinner::valueChanged, this, [this](int v) {
        model.setChooser(v);
        LblSongPtrn->setText(three(v));
        lstPattern->hide();
    });
    connect(LblSongPtrn, &ValueLabel::clicked, this, [this] { togglePatternList(); });
    connect(LblSongPtrn, &ValueLabel::doubleClicked, this, [this] {
        // A double click on the label resets the chooser to pattern 1.
        model.setChooser(1);
        showChooser();
    });
    connect(LblSongPtrn, &ValueLabel::dragged, this, [this](int) {
        // A drag starts only from an enabled label with the left button held. The drag carries the
        // chooser's number as decimal text.
        if (!LblSongPtrn->isEnabled() || !(QApplication::mouseButtons() & Qt::LeftButton)) return;
        auto* drag = new QDrag(LblSongPtrn);
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(PatternMime), QByteArray::number(model.chooser()));
        drag->setMimeData(mime);
        drag->exec(Qt::CopyAction);
    });
    connect(lstPattern, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        // Rows count from 0 and patterns from 1, so row 4 chooses pattern 5.
        model.setChooser(lstPattern->row(it) + 1);
        showChooser();
        lstPattern->hide();
    });
}

void FrmSong::layoutFor(int patternLastStep) {
    // The list's width follows the window's width at each beat length.
    int w = 0;
    // patternLastStep 11 (twelve steps) and 7 (eight steps) have their own base widths; any other
    // value uses the widest.
    switch (patternLastStep) {
    case 11:
        w = scale.large() ? 510 : 480;
        break;
    case 7:
        w = scale.large() ? 450 : 370;
        break;
    default:
        w = scale.large() ? 750 : 592;
        break;
    }
    // A column is never narrower than the widest entry the list can hold (a part number, its
    // mark and the longest pattern description at the font in use), so no entry is cut: the
    // list takes the room the window has beside its buttons for four such columns, and shows
    // fewer columns (scrolling sideways) when even that is too narrow.
    const QFontMetrics metrics = LstSong->fontMetrics();
    // The widest description is measured over all Patterns entries, including empty ones, so the
    // column width does not change while the song is edited.
    int widestDescription = 0;
    for (int p = 0; p < Patterns; ++p)
        widestDescription = std::max(
            widestDescription,
            metrics.horizontalAdvance(QString::fromLatin1(e.store.description(p).c_str())));
    const int column = metrics.horizontalAdvance(QStringLiteral("Part 000 > ")) +
                       widestDescription + 4 * metrics.averageCharWidth();
    // The room is what the window leaves beside the transport frame, the px(8) left margin and 22
    // more pixels.
    const int room = width() - transportFrame->width() - px(8) - 22;
    // The base width wins whenever room is smaller than it. For example, with column 200, a frame
    // of 1, room 700 and a base of 592, w = max(592, min(810, 700)) = 700.
    w = std::max(w, std::min(4 * (column + 2) + 2 * LstSong->frameWidth(), room));
    LstSong->setGeometry(px(8), px(8), w, height() - px(16));
    // A column takes a quarter of the list, but never less than `column`. When a quarter is too
    // narrow, fewer columns show and the list scrolls.
    LstSong->setGridSize(QSize(std::max(w / 4 - 2, column), metrics.height() + 2));
    transportFrame->move(w + 14, px(8));
    editFrame->move(w + 14, transportFrame->y() + transportFrame->height() + px(12));
    ChkPlaySelected->move(w + 14, editFrame->y() + editFrame->height() + px(6));
    CmdClose->move(w + 13, height() - px(8) - CmdClose->height());
    const int popupWidth = px(5 * 100);
    // The popup's right edge meets the frames' left edge, but the popup never starts left of the
    // px(8) margin. It is 20 rows of px(16).
    lstPattern->setGeometry(qMax(px(8), w + 14 - popupWidth), editFrame->y(), popupWidth,
                            px(20 * 16));
    lstPattern->setGridSize(QSize(popupWidth / 5 - 2, lstPattern->fontMetrics().height() + 2));
}

void FrmSong::load() {
    // Loaded is set first, because the event filter and unload test it. A song that has entries
    // starts playing as soon as the window loads.
    Loaded = true;
    model.load();
    refreshList();
    lstPattern->clear();
    for (int p = 0; p < Patterns; ++p)
        lstPattern->addItem(QString::fromLatin1(e.store.description(p).c_str()));
    ChkLoopSong->setChecked(e.vars.LoopSong.load() != 0);
    CmdMixer->setEnabled(host.mixerAvailable());
    setEditingEnabled(true);
    showChooser();
    if (model.count() > 0) PlaySong(false, 0);
}

void FrmSong::reloadList() {
    // Only the selected index is kept across the reload, not the entry it pointed at.
    const int keep = model.selected();
    model.load();
    model.select(keep);
    refreshList();
}

void FrmSong::refreshList() {
    // Signals are blocked so the row changes below do not call model.select. Existing items are
    // reused, and their text is set only when it differs.
    LstSong->blockSignals(true);
    while (LstSong->count() > model.count())
        delete LstSong->takeItem(LstSong->count() - 1);
    for (int i = 0; i < model.count(); ++i) {
        const QString text = QString::fromLatin1(model.itemText(i).c_str());
        if (i < LstSong->count()) {
            if (LstSong->item(i)->text() != text) LstSong->item(i)->setText(text);
        } else {
            LstSong->addItem(text);
        }
        // Each item carries its pattern number under Qt::UserRole.
        LstSong->item(i)->setData(Qt::UserRole, model.item(i).pattern);
    }
    LstSong->setCurrentRow(model.selected(), QItemSelectionModel::ClearAndSelect);
    // A selection of -1 leaves no row highlighted.
    if (model.selected() < 0) LstSong->clearSelection();
    LstSong->blockSignals(false);
}

void FrmSong::showChooser() {
    VsbSongPtrn->showValue(model.chooser());
    LblSongPtrn->setText(three(model.chooser()));
}

void FrmSong::runEdit(SongListEditor::Outcome (SongListEditor::*command)()) {
    // The list is not edited while it plays (or while a recording waits to be finished).
    if (player.playing() || !LstSong->isEnabled()) return;
    LstSong->setFocus();
    QCoreApplication::processEvents();
    // Pending events run first so the focus and current row are settled. The current row counts as
    // the target only when its item is actually selected, because PlaySong clears the selection
    // without moving the current row.
    model.select(LstSong->currentRow() >= 0 && LstSong->currentItem() &&
                         LstSong->currentItem()->isSelected()
                     ? LstSong->currentRow()
                     : -1);
    // Full shows the editor's message, and Beep sounds the system beep. The list and the chooser
    // are refreshed whatever the outcome.
    const SongListEditor::Outcome out = (model.*command)();
    switch (out) {
    case SongListEditor::Outcome::Full:
        prompts.message(SongListEditor::FullText, ProductName, PromptIcon::Warning);
        break;
    case SongListEditor::Outcome::Beep:
        QApplication::beep();
        break;
    default:
        break;
    }
    refreshList();
    showChooser();
}

bool FrmSong::playing() const {
    return player.playing();
}

void FrmSong::setEditingEnabled(bool on) {
    // Stop is always the opposite of these. Piano, Mixer, Save MIDI, Loop Song and Close are not
    // touched here.
    for (QWidget* w : std::initializer_list<QWidget*>{
             LstSong, LblSongPtrn, VsbSongPtrn, CmdSongRun, CmdPlayEntry, CmdRecord, CmdAdd,
             CmdAddNext, CmdInsertBefore, CmdInsertAfter, CmdReplace, CmdDelete, CmdClearAll})
        w->setEnabled(on);
    CmdSongStop->setEnabled(!on);
}

void FrmSong::PlaySong(bool single, int start) {
    // A disabled Play button blocks any start while a song is playing or after a recording that
    // failed to save.
    if (!CmdSongRun->isEnabled() || model.count() == 0) return;
    lstPattern->hide();
    LstSong->clearSelection();
    // The controls are disabled before the queued events run, so a queued click on an edit button
    // finds LstSong disabled and does nothing.
    setEditingEnabled(false);
    CmdSongStop->setFocus();
    if (Recording) CmdMixer->setEnabled(false);
    host.focusMainWindow();
    // Set before the pending events run: the release that ends a double click on an entry is
    // among them, and must not count as the second release that opens the piano window.
    playedSinceRelease = true;
    QCoreApplication::processEvents();
    // When the player refuses to start (the entry holds no pattern, or it is already playing), the
    // window returns to its editing state.
    if (!player.PlaySong(single, start)) {
        playedSinceRelease = false;
        setEditingEnabled(true);
        return;
    }
}

void FrmSong::playSelectedEntry() {
    if (player.playing() || !CmdSongRun->isEnabled()) return;
    const int index = model.selected();
    if (index < 0) return;
    // The entry becomes the loop start, and the list is refreshed to show that. TmrStop starts
    // before playback so the pass is watched from its first step.
    model.setLoopStart(index);
    refreshList();
    TmrStop.start();
    PlaySong(true, index);
}

void FrmSong::nameControls() {
    setControlNames({
        {LstSong, "LstSong"},
        {LblSongPtrn, "LblSongPtrn"},
        {VsbSongPtrn, "VsbSongPtrn"},
        {lstPattern, "lstPattern"},
        {CmdClose, "CmdClose"},
        {CmdSongRun, "CmdSongRun"},
        {CmdPlayEntry, "CmdPlayEntry"},
        {CmdSongStop, "CmdSongStop"},
        {CmdRecord, "CmdRecord"},
        {CmdPiano, "CmdPiano"},
        {CmdMixer, "CmdMixer"},
        {CmdSaveMidi, "CmdSaveMidi"},
        {CmdInsertBefore, "CmdInsertBefore"},
        {CmdDelete, "CmdDelete"},
        {CmdInsertAfter, "CmdInsertAfter"},
        {CmdClearAll, "CmdClearAll"},
        {CmdReplace, "CmdReplace"},
        {CmdAddNext, "CmdAddNext"},
        {CmdAdd, "CmdAdd"},
        {ChkLoopSong, "ChkLoopSong"},
        {ChkPlaySelected, "ChkPlaySelected"},
        {LblPattern, "LblPattern"},
    });
}

void FrmSong::pressStop() {
    // Going through click() means a disabled button ignores the press.
    CmdSongStop->click();
}

void FrmSong::pressPlay() {
    CmdSongRun->click();
}

void FrmSong::focusList() {
    LstSong->setFocus();
}

void FrmSong::Stop() {
    // The Stop button's enabled state is the guard, so a second Stop does nothing.
    if (!CmdSongStop->isEnabled()) return;
    TmrStop.stop();
    player.Stop();
    if (host.pianoOpen()) host.endPianoRecording();
    // Stop stays disabled and the editing controls stay off through the tail, because endTail goes
    // on to finishRecording and unload rather than back to editing. With no recorder, or a tail
    // that is already done, the tail ends at once.
    if (Recording) {
        // The recording goes on until the sound of the last notes has died away.
        Recording = false;
        tailPending = true;
        tailClock.start();
        if (recorder) recorder->stopAfterTail();
        CmdSongStop->setEnabled(false);
        QCoreApplication::processEvents();
        if (!recorder || recorder->tailDone()) endTail();
        return;
    }
    lstPattern->hide();
    setEditingEnabled(true);
    CmdMixer->setEnabled(host.mixerAvailable());
    CmdSongRun->setFocus();
    LstSong->setFocus();
    QCoreApplication::processEvents();
}

void FrmSong::Record() {
    if (model.count() == 0 || !CmdRecord->isEnabled()) return;
    if (!recorder) {
        prompts.message(InitFailedText, ProductName, PromptIcon::Warning);
        return;
    }
    // The recorder is reopened for every recording. It gets the player's first-step stamp so the
    // WAVE begins on the first step's frame.
    recorder->close();
    if (!recorder->open()) {
        prompts.message(InitFailedText, ProductName, PromptIcon::Warning);
        return;
    }
    if (!recorder->start(&player.firstStepStamp())) {
        prompts.message(StartFailedText, ProductName, PromptIcon::Warning);
        recorder->close();
        return;
    }
    // Recording is set before PlaySong so that PlaySong disables the mixer button.
    Recording = true;
    TmrRecording.start();
    PlaySong(false, 0);
    if (host.pianoOpen()) host.focusPiano();
}

void FrmSong::endTail() {
    // tailPending makes a repeated call (timer, Stop, unload) do nothing.
    if (!tailPending) return;
    tailPending = false;
    TmrRecording.stop();
    if (recorder) recorder->stop();
    finishRecording();
}

void FrmSong::finishRecording() {
    const bool finished = recorder && recorder->finish();
    if (!finished) {
        if (recorder) recorder->close();
        // The window stays with its editing controls and Play disabled; closing it returns
        // to main mode.
        prompts.message(SaveFailedText, ProductName, PromptIcon::Warning);
        return;
    }
    // A recording cut at the size limit is kept up to there, and the user is told so.
    if (recorder->limitReached()) prompts.message(LimitText, ProductName, PromptIcon::Warning);
    // RecordingPending keeps unload from closing the recorder that holds the finished take.
    RecordingPending = true;
    unload();
}

void FrmSong::saveMidiButton() {
    // A song with no entries can still be saved when a piano recording exists.
    if (player.songLength() == 0 && !player.hasPianoTake()) {
        prompts.message(NothingToSaveText, ProductName, PromptIcon::Information);
        return;
    }
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::ExportMidi);
    // Filter index 1 selects the Standard MIDI File export and any other index selects the
    // player's format 0 file. A cancelled dialog passes an empty path, which SaveMIDI ignores.
    SaveMIDI(r.ok ? QString::fromStdString(r.path) : QString(), r.ok && r.filterIndex == 1);
}

void FrmSong::SaveMIDI(const QString& path, bool standard) {
    if (path.isEmpty()) return;
    // Checked again because SaveMIDI can also be called directly.
    if (player.songLength() == 0 && !player.hasPianoTake()) {
        prompts.message(NothingToSaveText, ProductName, PromptIcon::Information);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const std::string file = path.toStdString();
    const bool ok = standard ? SaveStandardMIDI(e, file) : player.SaveMIDI(file);
    QApplication::restoreOverrideCursor();
    // The export itself reports nothing; a file that could not be written is worth a word.
    if (!ok)
        prompts.message("Unable to save the file " + QFileInfo(path).fileName().toStdString(),
                        ProductName, PromptIcon::Warning);
}

void FrmSong::unload() {
    // `unloading` stops the re-entry through Stop, endTail, finishRecording and unload. Loaded
    // keeps a closed window from being unloaded twice.
    if (unloading || !Loaded) return;
    unloading = true;
    Stop();
    // A recording taking its tail is finished now with what it has.
    endTail();
    Loaded = false;
    if (host.pianoOpen()) host.closePiano();
    if (Recording) {
        Recording = false;
        if (recorder) recorder->stop();
    }
    if (player.playing()) player.Stop();
    TmrStop.stop();
    TmrRecording.stop();
    if (recorder && !RecordingPending) recorder->close();
    // Every track's sample buffer is stopped at the current clock stamp.
    for (int t = 0; t < Tracks; ++t)
        e.buffers.stop(t, e.timers.stamp());
    hide();
    unloading = false;
    // closed is emitted last, once every timer, the recorder and the buffers have been dealt with.
    emit closed();
}

void FrmSong::songEntryReached(int entry) {
    // Entries outside the list are ignored. Signals stay on here, so the model's selection follows
    // the row.
    if (entry < 0 || entry >= LstSong->count()) return;
    LstSong->setCurrentRow(entry, QItemSelectionModel::ClearAndSelect);
}

void FrmSong::songStopRequested() {
    Stop();
}

void FrmSong::togglePatternList() {
    if (lstPattern->isVisible()) {
        lstPattern->hide();
        return;
    }
    lstPattern->setCurrentRow(model.chooser() - 1);
    lstPattern->show();
    lstPattern->raise();
    lstPattern->setFocus();
}

void FrmSong::listReleased(int index) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With "Play selected pattern" checked and nothing playing, a release on an entry plays that
    // entry once. A release on empty space does nothing and leaves lastReleaseMs alone.
    if (!player.playing() && ChkPlaySelected->isChecked()) {
        if (index < 0) return;
        model.select(index);
        TmrStop.start();
        PlaySong(true, index);
        lastReleaseMs = now;
        return;
    }
    // Two quick releases bring up the piano, unless the double click just started an entry.
    const bool quick = now - lastReleaseMs < PianoDoubleReleaseMs;
    lastReleaseMs = now;
    if (quick && !playedSinceRelease) host.openPiano();
    playedSinceRelease = false;
}

bool FrmSong::keyDown(QWidget* target, int qtKey, Qt::KeyboardModifiers mods) {
    // Any key closes the pattern popup.
    lstPattern->hide();
    const int shift = VirtualKeyMap::ShiftState(mods);
    const int vk = VirtualKeyMap::FromQtKey(qtKey, mods & Qt::KeypadModifier);
    // The window's own keys, from the table the shortcut sheet lists.
    if (const auto* row = FindKeyBinding(SongListEditor::WindowKeyTable(), vk, shift)) {
        // Close works at any time. Any other key bound in the table is undo, or redo when its
        // command is Redo, and it runs only while stopped; during playback such a key goes on to
        // the model.
        if (row->command == SongKey::Close) {
            unload();
            return true;
        }
        if (!player.playing()) {
            host.undoRedo(row->command == SongKey::Redo);
            return true;
        }
    }
    const bool listFocused = target == LstSong || LstSong->isAncestorOf(target);
    // The model is told whether the list has the focus and whether a song plays, and it decides
    // what the key does. The key is taken from Qt when the model consumed it or made an edit.
    const SongListEditor::KeyResult r = model.keyDown(vk, shift, listFocused, player.playing());
    if (r.edited) {
        if (r.outcome == SongListEditor::Outcome::Full)
            prompts.message(SongListEditor::FullText, ProductName, PromptIcon::Warning);
        else if (r.outcome == SongListEditor::Outcome::Beep)
            QApplication::beep();
        refreshList();
    }
    showChooser();
    return r.consumed || r.edited;
}

bool FrmSong::eventFilter(QObject* watched, QEvent* event) {
    auto* w = qobject_cast<QWidget*>(watched);
    switch (event->type()) {
    case QEvent::KeyPress: {
        // Once, at the widget that has the focus (the key travels on to the parents).
        if (!Loaded || !w || w != QApplication::focusWidget() || !(w == this || isAncestorOf(w)))
            return false;
        auto* k = static_cast<QKeyEvent*>(event);
        return keyDown(w, k->key(), k->modifiers());
    }
    case QEvent::MouseButtonRelease:
        if (watched == LstSong->viewport()) {
            auto* m = static_cast<QMouseEvent*>(event);
            if (m->button() == Qt::LeftButton) {
                // Only left releases on the list viewport are handled, with -1 when no item is
                // under the pointer. The event still goes on to the list.
                QListWidgetItem* it = LstSong->itemAt(m->position().toPoint());
                listReleased(it ? LstSong->row(it) : -1);
            }
        }
        return false;
    case QEvent::DragEnter:
    case QEvent::DragMove:
        if (watched == LstSong->viewport()) {
            auto* d = static_cast<QDropEvent*>(event);
            // Only the pattern label's drags are accepted, and only on the list viewport.
            if (d->mimeData()->hasFormat(QString::fromLatin1(PatternMime))) {
                d->acceptProposedAction();
                return true;
            }
        }
        return false;
    case QEvent::Drop:
        if (watched == LstSong->viewport()) {
            auto* d = static_cast<QDropEvent*>(event);
            if (d->mimeData()->hasFormat(QString::fromLatin1(PatternMime))) {
                d->acceptProposedAction();
                // The dropped data is not read: add inserts the model's chooser, which is the
                // pattern the label showed when the drag began.
                runEdit(&SongListEditor::add);
                return true;
            }
        }
        return false;
    default:
        return false;
    }
}

} // namespace steploom
