// The main window's wiring: real mouse events on the grids, labels, lists and buttons, checked
// against the pattern store, the track settings, the transport and the MIDI words sent.
#include "editor/ui/FrmStepLoom.h"
#include "FindControl.h"
#include "TestHosts.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "controls/GGCommand.h"
#include "controls/MuteBox.h"
#include "controls/NoteLabel.h"
#include "controls/Spinner.h"
#include "controls/StepGrid.h"
#include "controls/ToolButton.h"
#include "controls/ValueLabel.h"
#include "editor/ui/PianoRollStrip.h"
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "system/Prompts.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

#include "TestWave.h"

#include <QTemporaryDir>

#include <memory>

using namespace steploom;

// Fixture for the main window's wiring tests: init builds a fresh engine, wave slots, fake MIDI
// devices and window for each test, and cleanup tears them down, so no test sees another's cells,
// mutes or sent words. The helpers turn steps and tracks into pixels and rows, and every check
// reads back the engine's store, mixer and transport or the devices' log.
class FrmStepLoomTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualTimerService> timers;
    // Handed to the engine as its sound output; the tests here never inspect it.
    std::unique_ptr<RecordingSoundBuffers> buffers;
    std::unique_ptr<Engine> engine;
    // Records every prompt the window raises; tests read its shown list for text and icon.
    std::unique_ptr<ScriptedPrompts> prompts;
    std::unique_ptr<WaveSlots> waveSlots;
    // Device names, the indices that fail to open and the log of MIDI words sent all live here.
    std::unique_ptr<FakeMidiDevices> devices;
    std::unique_ptr<FrmStepLoom> w;
    // URLs handed to the desktop for opening, collected by the openUrl slot once that slot is
    // registered as the file handler; init empties it.
    QList<QUrl> openedUrls;

    // Centre of a grid cell in the grid's own coordinates; at the normal 29 by 17 raster, step 4
    // track 2 gives (4*29+14, 2*17+8) = (130, 42).
    QPoint cellCenter(int step, int track) const {
        return {step * w->CellWidth + w->CellWidth / 2, track * w->CellHeight + w->CellHeight / 2};
    }
    // Indexes the store rows directly, with no pattern offset, so it only reaches pattern 0 (rows
    // 0 to 15).
    KitCell& kit(int step, int t) { return engine->store.KitCells[step][t]; }
    // QVERIFY returns from this helper only, so a missing item fails the test without stopping the
    // caller.
    void clickItem(QListWidget* list, const QString& text) {
        const auto items = list->findItems(text, Qt::MatchExactly);
        QVERIFY(!items.isEmpty());
        // The click goes to the viewport because visualItemRect is in viewport coordinates.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(items.first()).center());
    }
    // Rebuilds the window at the forced display scale.
    void rebuild(const char* scale) {
        // The old window goes first; it is built on the same engine, slots, devices and prompts as
        // the new one.
        w.reset();
        // The scale variable is set only around the constructor and removed right after, so only
        // this new window sees it.
        qputenv("STEPLOOM_DISPLAY_SCALE", scale);
        w = std::make_unique<FrmStepLoom>(*engine, *waveSlots, *devices, *prompts);
        qunsetenv("STEPLOOM_DISPLAY_SCALE");
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    }
    // The label shows the whole text: the room right of the indent holds its width.
    static bool holds(const QLabel* l, const QString& text) {
        // The indent eats into the room on the left, so it is taken off the contents width before
        // comparing.
        return l->fontMetrics().horizontalAdvance(text) <= l->contentsRect().width() - l->indent();
    }
    // Each of the three sections has 8 mute boxes, so the count runs from 0 to 24; a solo that
    // mutes all but one track gives 23.
    int mutedCount() const {
        int n = 0;
        for (int t = 0; t < 8; ++t)
            n += item<MuteBox>(w, "ChkKitMute", t)->isChecked() +
                 item<MuteBox>(w, "ChkSynthMute", t)->isChecked() +
                 item<MuteBox>(w, "ChkWaveMute", t)->isChecked();
        return n;
    }

public slots:
    // Stands in for the desktop's default program of a file.
    void openUrl(const QUrl& url) { openedUrls.push_back(url); }

private slots:
    // Fresh objects for every test, built in dependency order: the engine needs the timers and
    // buffers, the wave slots need the engine and prompts, the window needs all of them.
    void init() {
        timers = std::make_unique<VirtualTimerService>();
        buffers = std::make_unique<RecordingSoundBuffers>();
        engine = std::make_unique<Engine>(*timers, *buffers);
        prompts = std::make_unique<ScriptedPrompts>();
        openedUrls.clear();
        waveSlots = std::make_unique<WaveSlots>(*engine, *prompts);
        devices = std::make_unique<FakeMidiDevices>();
        // Index 1, Port B, is set to fail opening; deviceMenu relies on it.
        devices->names = {"Port A", "Port B"};
        devices->failing = {1};
        w = std::make_unique<FrmStepLoom>(*engine, *waveSlots, *devices, *prompts);
        // Menu index 0 is the Midi Mapper entry, so the device menu runs one ahead of the device
        // list.
        w->selectMidiDevice(0);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        // Whatever the window sent while starting up is dropped, so each test sees only the words
        // it causes.
        devices->log->clear();
    }
    // Reverse of the building order: the window holds the wave slots and engine, and the wave
    // slots hold the engine, so neither may outlive what it uses.
    void cleanup() {
        w.reset();
        waveSlots.reset();
        engine.reset();
    }

    // At normal scale a cell is 29 by 17; LblNote 3*16+5 is track 3, step 5, so it sits at x
    // 157+145 = 302 and y 160+51 = 211.
    void layoutAtNormalScale() {
        QCOMPARE(control<StepGrid>(w, "PicKitBtns")->geometry(), QRect(157, 15, 464, 136));
        QCOMPARE(control<StepGrid>(w, "PicWaveBtns")->geometry(), QRect(157, 376, 464, 136));
        QCOMPARE(control<PianoRollStrip>(w, "PicKeys")->geometry(), QRect(14, 305, 601, 62));
        QCOMPARE(item<NoteLabel>(w, "LblNote", 3 * 16 + 5)->geometry(),
                 QRect(157 + 29 * 5, 160 + 17 * 3, 29, 17));
        QCOMPARE(control<QWidget>(w, "frmBeats")->x(), 624);
        QCOMPARE(item<ValueLabel>(w, "LblKitInst", 0)->text(), QString("Bass Drum 1"));
        QCOMPARE(item<ValueLabel>(w, "LblSynthInst", 7)->text(), QString("Pad 4 (choir)"));
        QCOMPARE(item<ValueLabel>(w, "LblFreq", 0)->text(), QString("22050 Hz"));
        QVERIFY(!control<GGCommand>(w, "CmdStop")->isEnabled());
        QVERIFY(!item<Spinner>(w, "VsbFreq", 0)->isEnabled());
        // 3/4 moves the panel over the last four columns and narrows the window.
        QTest::mouseClick(item<QRadioButton>(w, "optBeats", 1), Qt::LeftButton, {}, QPoint(6, 8));
        QCOMPARE(control<QWidget>(w, "frmBeats")->x(), 505);
        QCOMPARE(engine->vars.PatternLastStep.load(), 11);
        QVERIFY(w->width() < 640);
    }

    // Same layout rebuilt at the large scale, where a cell is 36 by 21; the two grids are 16*36 =
    // 576 wide and 8*21 = 168 high.
    void layoutAtLargeScale() {
        rebuild("large");
        QVERIFY(w->displayScale().large());
        QCOMPARE(QSize(w->CellWidth, w->CellHeight), QSize(36, 21));
        QCOMPARE(control<StepGrid>(w, "PicKitBtns")->geometry(), QRect(196, 18, 576, 168));
        QCOMPARE(control<StepGrid>(w, "PicWaveBtns")->geometry(), QRect(196, 470, 576, 168));
        QCOMPARE(item<NoteLabel>(w, "LblNote", 3 * 16 + 5)->geometry(),
                 QRect(196 + 36 * 5, 200 + 21 * 3, 36, 21));
        QCOMPARE(item<ValueLabel>(w, "LblKitInst", 2)->geometry(), QRect(10, 18 + 2 * 21, 146, 21));
        QCOMPARE(control<PianoRollStrip>(w, "PicKeys")->geometry(), QRect(17, 381, 751, 77));
        QCOMPARE(control<QWidget>(w, "frmBeats")->x(), 780);
        QCOMPARE(w->centralWidget()->width(), 926); // 11208 twips with the window's frame
        // The panel covers exactly the columns beyond the loop.
        const int left[3] = {780, 196 + 12 * 36, 196 + 8 * 36};
        // Option 0 is clicked last, so the steps below run with the full sixteen steps again.
        for (int option : {1, 2, 0}) {
            QTest::mouseClick(item<QRadioButton>(w, "optBeats", option), Qt::LeftButton, {},
                              QPoint(6, 8));
            QCOMPARE(control<QWidget>(w, "frmBeats")->x(), left[option]);
            // The window's width is the panel's x plus the panel's 146 pixels.
            QCOMPARE(w->width(), left[option] + 146);
        }
        // Cells follow the large raster, the key strip reports design pixels and a label
        // drag counts 12 twips per pixel.
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(9, 6));
        QVERIFY(kit(9, 6).noteOn != 0);
        QCOMPARE(control<PianoRollStrip>(w, "PicKeys")->image().size(), QSize(751, 77));
        control<Spinner>(w, "VsbMidiChan")->setValue(3);
        control<Spinner>(w, "VsbStep")->setValue(5);
        QTest::mouseClick(control<QCheckBox>(w, "ChkWrite"), Qt::LeftButton);
        // The normal-scale point (228, 50) times 15/12 gives (285, 62) in integer arithmetic,
        // which must hit the same key as the normal window does.
        QTest::mouseClick(control<PianoRollStrip>(w, "PicKeys"), Qt::LeftButton, {},
                          QPoint(228 * 15 / 12, 50 * 15 / 12));
        QCOMPARE(item<NoteLabel>(w, "LblNote", 3 * 16 + 5)->text(),
                 QString("C4")); // as at (228, 50) normally
        QTest::mousePress(control<ValueLabel>(w, "LblTempo"), Qt::LeftButton, {}, QPoint(2, 5));
        QTest::mouseMove(control<ValueLabel>(w, "LblTempo"), QPoint(60, 5));
        QTest::mouseRelease(control<ValueLabel>(w, "LblTempo"), Qt::LeftButton, {}, QPoint(60, 5));
        // The release at x 60 is 720 twips at 12 per pixel, 48 beats per minute at 15 twips each,
        // plus 40 gives 88.
        QCOMPARE(engine->transport.tempo(), 60 * 12 / 15 + 40);

        // The background picture is not used at the large scale: colours and beat bands.
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("canvas.bmp"));
        // A solid red picture: if the canvas file were drawn, the sampled pixels would be red
        // instead of the panel colours.
        QImage red(64, 64, QImage::Format_RGB32);
        red.fill(Qt::red);
        QVERIFY(red.save(picture));
        w->CanvasFile = picture;
        w->PaintPanels();
        const QImage back = control<StepGrid>(w, "PicKitBtns")->background();
        // x 190 lies in step 5's column and x 10 in step 0's; the two columns take the two
        // different panel colours.
        QCOMPARE(back.pixelColor(5 * 36 + 10, 10), w->PanelColor2);
        QCOMPARE(back.pixelColor(10, 10), w->PanelColor1);
    }

    // For both scales, checks that every fixed-size text the window shows fits its widget at its
    // widest value.
    void textsFitAtBothScales() {
        for (const char* scale : {"normal", "large"}) {
            rebuild(scale);
            const QString at = QString::fromLatin1(scale);
            // The menu bar shows every menu, with no overflow button, at every beat option.
            QMenuBar* bar = w->menuBar();
            for (int option : {0, 1, 2}) {
                // Each beat option narrows or widens the window, so the menu bar is checked at all
                // three widths.
                w->setBeatOption(option);
                QApplication::processEvents();
                for (QAction* a : bar->actions())
                    QVERIFY2(bar->actionGeometry(a).right() < bar->width(),
                             qPrintable(at + ": " + a->text()));
                // QMenuBar shows this extension button when its menus don't fit; it must be absent
                // or hidden.
                auto* more = bar->findChild<QToolButton*>(QStringLiteral("qt_menubar_ext_button"));
                QVERIFY(!more || !more->isVisible());
            }
            // The full sixteen-step width again before the instrument labels are measured.
            w->setBeatOption(0);

            // All 128 program names pass through track 0's label in turn.
            for (int program = 0; program < 128; ++program) {
                engine->mixer.setSynthProgram(0, program);
                QVERIFY2(holds(item<ValueLabel>(w, "LblSynthInst", 0),
                               item<ValueLabel>(w, "LblSynthInst", 0)->text()),
                         qPrintable(at + ": " + item<ValueLabel>(w, "LblSynthInst", 0)->text()));
            }
            // Notes 35 to 81 cover the kit instrument names the label can show.
            for (int note = 35; note <= 81; ++note) {
                engine->mixer.setKitInstrument(0, note);
                QVERIFY2(holds(item<ValueLabel>(w, "LblKitInst", 0),
                               item<ValueLabel>(w, "LblKitInst", 0)->text()),
                         qPrintable(at + ": " + item<ValueLabel>(w, "LblKitInst", 0)->text()));
            }
            // The widest values the panel labels take.
            const std::pair<ValueLabel*, const char*> widest[] = {
                {control<ValueLabel>(w, "LblPtrnNo"), "Pattern 100"},
                {control<ValueLabel>(w, "LblTempo"), "Tempo 240"},
                {control<ValueLabel>(w, "lblPatterns"), "Play 100-100"},
                {control<ValueLabel>(w, "LblMidiChan"), "Channel 08"},
                {control<ValueLabel>(w, "LblStep"), "Step 16"},
                {control<ValueLabel>(w, "LblNoteLen"), "Length 15.95"},
                {item<ValueLabel>(w, "LblFreq", 0), "48000 Hz"},
                {item<ValueLabel>(w, "LblKitVol", 0), "127"}};
            // Each label must hold its widest sample text, not only the text it shows right now.
            for (auto [label, text] : widest)
                QVERIFY2(holds(label, QString::fromLatin1(text)), qPrintable(at + ": " + text));
            // Buttons keep their own margins, so their size hint is the measure rather than the
            // text advance.
            for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
                     control<QCheckBox>(w, "ChkWrite"), control<QCheckBox>(w, "chkLock"),
                     item<QRadioButton>(w, "optBeats", 0), control<QPushButton>(w, "chkTonnika")})
                QVERIFY2(b->sizeHint().width() <= b->width(), qPrintable(at + ": " + b->text()));
            // A GGCommand is measured by its caption against its width less 4 pixels.
            for (GGCommand* b :
                 {control<GGCommand>(w, "CmdStop"), control<GGCommand>(w, "btnAddPattern"),
                  control<GGCommand>(w, "CmdDelNote"), control<GGCommand>(w, "CmdTrans")})
                QVERIFY2(b->fontMetrics().horizontalAdvance(b->Caption()) <= b->width() - 4,
                         qPrintable(at + ": " + b->Caption()));

            // The synth list's columns hold every program name (item margins included).
            QTest::mouseClick(item<ValueLabel>(w, "LblSynthInst", 1), Qt::LeftButton);
            // The synth list holds one entry per program, 0 to 127.
            QCOMPARE(control<QListWidget>(w, "lstInstSynth")->count(), 128);
            // 8 pixels of the grid cell are taken off for the item's margins before fitting the
            // name.
            const int room = control<QListWidget>(w, "lstInstSynth")->gridSize().width() - 8;
            for (int i = 0; i < 128; ++i) {
                const QString name = control<QListWidget>(w, "lstInstSynth")->item(i)->text();
                QVERIFY2(control<QListWidget>(w, "lstInstSynth")
                                 ->fontMetrics()
                                 .horizontalAdvance(name) <= room,
                         qPrintable(at + ": " + name));
            }
            // The open list is closed before the next rebuild.
            w->HidePopupLists();
        }
    }

    // A frame the window manager adds after showing can move the window by up to the frame's
    // width, so both checks allow that much.
    void windowIsPlacedOnTheScreen() {
        // Centred across, a third of the free height above (the frame the window manager adds
        // after showing may shift it by its own width).
        const QRect screen = w->screen()->geometry();
        const QRect outer = w->frameGeometry();
        const int frame = outer.width() - w->width();
        // Horizontally centred: on a 1920 pixel wide screen a 640 pixel window would start at x
        // 640.
        QVERIFY(qAbs(outer.x() - (screen.x() + (screen.width() - outer.width()) / 2)) <= frame);
        // Vertically a third of the free height sits above the window, the rest below.
        QVERIFY(qAbs(outer.y() - (screen.y() + (screen.height() - outer.height()) / 3)) <= frame);
        // A window left at the screen's corner would mean no placement happened.
        QVERIFY(outer.topLeft() != QPoint(0, 0));
    }

    // A click sets a kit cell, a second click clears it, and the drawn cell follows both times.
    void kitCellClickWritesAndClears() {
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(4, 2));
        // The exact on and off words the click writes for track 2 at step 4.
        QCOMPARE(kit(4, 2).noteOn, 6563481);
        QCOMPARE(kit(4, 2).noteOff, 9865);
        QVERIFY(engine->modified());
        // Drawn sunken: the top-left edge pixel is the shadow colour.
        QCOMPARE(control<StepGrid>(w, "PicKitBtns")->image().pixelColor(4 * 29, 2 * 17),
                 QColor(128, 128, 128));
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(4, 2));
        QCOMPARE(kit(4, 2).noteOn, 0);
        QCOMPARE(kit(4, 2).noteOff, 0);
        // Back to the raised face colour once the cell is cleared.
        QCOMPARE(control<StepGrid>(w, "PicKitBtns")->image().pixelColor(4 * 29, 2 * 17),
                 QColor(212, 208, 200));
    }

    // A press on step 6 released over step 9 sets neither cell, leaves the song unmodified and
    // leaves no pressed cell drawn on the grid.
    void pressDragOutReleaseChangesNothing() {
        QTest::mousePress(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(6, 1));
        QTest::mouseMove(control<StepGrid>(w, "PicKitBtns"), cellCenter(9, 1));
        QTest::mouseRelease(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {},
                            cellCenter(9, 1));
        QCOMPARE(kit(6, 1).noteOn, 0);
        QCOMPARE(kit(9, 1).noteOn, 0);
        QVERIFY(!engine->modified());
        QCOMPARE(control<StepGrid>(w, "PicKitBtns")->image(),
                 control<StepGrid>(w, "PicKitBtns")->background());
    }

    // The spinners count from 0 and the labels from 1, so 3 and 5 read Channel 04 and Step 06; the
    // key click then writes track 3 at step 5.
    void pianoRollWritesAtCursor() {
        control<Spinner>(w, "VsbMidiChan")->setValue(3);
        control<Spinner>(w, "VsbStep")->setValue(5);
        QCOMPARE(control<ValueLabel>(w, "LblMidiChan")->text(), QString("Channel 04"));
        QCOMPARE(control<ValueLabel>(w, "LblStep")->text(), QString("Step 06"));
        QTest::mouseClick(control<QCheckBox>(w, "ChkWrite"), Qt::LeftButton);
        QVERIFY(engine->vars.WriteSynth.load());
        // Only the words sent by the key click itself are checked below.
        devices->log->clear();
        QTest::mouseClick(control<PianoRollStrip>(w, "PicKeys"), Qt::LeftButton, {},
                          QPoint(228, 50));
        // The cell is indexed by step row 5 and track 3.
        const SynthCell& c = engine->store.SynthCells[5][3];
        QCOMPARE(c.noteOn, 6569107);
        QCOMPARE(c.noteOff, 15491);
        QCOMPARE(item<NoteLabel>(w, "LblNote", 3 * 16 + 5)->text(), QString("C4"));
        // The cursor stays on step 5 after a click on the piano roll.
        QCOMPARE(w->editor().cursorStep(), 5);
        const auto sent = devices->log->snapshot();
        // Exactly two words go out: the cell's note on, then its note off.
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].word, 6569107u);
        QCOMPARE(sent[1].word, 15491u);
        // Delete Note empties the cell and its caption.
        QTest::mouseClick(control<GGCommand>(w, "CmdDelNote"), Qt::LeftButton);
        QCOMPARE(engine->store.SynthCells[5][3].noteOn, 0);
        QCOMPARE(item<NoteLabel>(w, "LblNote", 3 * 16 + 5)->text(), QString());
    }

    // Without write mode, a click on the keys opens the piano window and plays the note, but
    // writes no cell.
    void pianoRollWithoutWriteModeBringsUpThePiano() {
        QTest::mouseClick(control<PianoRollStrip>(w, "PicKeys"), Qt::LeftButton, {},
                          QPoint(228, 50));
        QVERIFY(control<QPushButton>(w, "chkTonnika")->isChecked());
        QVERIFY(w->pianoWindow && w->pianoWindow->isVisible());
        QCOMPARE(engine->store.SynthCells[0][0].noteOn, 0);
        const auto sent = devices->log->snapshot();
        QVERIFY(!sent.empty());
        QCOMPARE(sent.front().word, 6569104u); // note 60 on channel 1, volume 100
        // Toggling the piano again hides the window and unchecks the button together.
        w->togglePiano();
        QVERIFY(!w->pianoWindow->isVisible());
        QVERIFY(!control<QPushButton>(w, "chkTonnika")->isChecked());
    }

    // Cell (7,0) is set first so that an instrument change has a set cell to rewrite.
    void instrumentAndNoteLengthLists() {
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(7, 0));
        QTest::mouseClick(item<ValueLabel>(w, "LblKitInst", 0), Qt::LeftButton);
        QVERIFY(control<QListWidget>(w, "lstInstruments")->isVisible());
        // The list opens on track 0's current instrument.
        QCOMPARE(control<QListWidget>(w, "lstInstruments")->currentItem()->text(),
                 QString("Bass Drum 1"));
        clickItem(control<QListWidget>(w, "lstInstruments"), "Hand Clap");
        QCOMPARE(item<ValueLabel>(w, "LblKitInst", 0)->text(), QString("Hand Clap"));
        // The set cell's off word now carries note 39.
        QCOMPARE(kit(7, 0).noteOff, 39 * 256 + 137); // set cells follow the instrument
        // A drag shorter than 50 twips asks for note 34: refused.
        QTest::mousePress(item<ValueLabel>(w, "LblKitInst", 0), Qt::LeftButton, {}, QPoint(0, 5));
        QTest::mouseMove(item<ValueLabel>(w, "LblKitInst", 0), QPoint(3, 5));
        QTest::mouseRelease(item<ValueLabel>(w, "LblKitInst", 0), Qt::LeftButton, {}, QPoint(3, 5));
        QCOMPARE(engine->mixer.kitInstrument(0), 39);

        // The note-length list opens on the current length, 1.00.
        QTest::mouseClick(control<ValueLabel>(w, "LblNoteLen"), Qt::LeftButton);
        QCOMPARE(control<QListWidget>(w, "lstNoteLength")->currentItem()->text(),
                 QString("Length 1.00"));
        clickItem(control<QListWidget>(w, "lstNoteLength"), "Length 2.50");
        // The label pads the length to two whole digits, 02.50.
        QCOMPARE(control<ValueLabel>(w, "LblNoteLen")->text(), QString("Length 02.50"));
        // The cursor is still on step 0, track 0, so that cell takes the new length.
        QCOMPARE(engine->store.SynthCells[0][0].length, 2.5f);
        // The spinner holds hundredths: 2.50 is 250.
        QCOMPARE(item<Spinner>(w, "VsbNoteLen", 1)->value(), 250);
    }

    // Kit volume list: preselection, placement, closing by a second click and applying a choice.
    void volumeListPreselectsAndApplies() {
        engine->mixer.setKitVolume(1, 85);
        // Volumes show as three digits, 85 as 085.
        QCOMPARE(item<ValueLabel>(w, "LblKitVol", 1)->text(), QString("085"));
        QTest::mouseClick(item<ValueLabel>(w, "LblKitVol", 1), Qt::LeftButton);
        QVERIFY(control<QListWidget>(w, "lstVolume")->isVisible());
        // The list has no 085 entry; 85 opens it on 080.
        QCOMPARE(control<QListWidget>(w, "lstVolume")->currentItem()->text(), QString("080"));
        // The list opens right under the label that opened it.
        QCOMPARE(control<QListWidget>(w, "lstVolume")->y(),
                 item<ValueLabel>(w, "LblKitVol", 1)->geometry().bottom() + 1);
        // A second click on the same label closes the open list.
        QTest::mouseClick(item<ValueLabel>(w, "LblKitVol", 1), Qt::LeftButton);
        QVERIFY(!control<QListWidget>(w, "lstVolume")->isVisible());
        QTest::mouseClick(item<ValueLabel>(w, "LblKitVol", 1), Qt::LeftButton);
        clickItem(control<QListWidget>(w, "lstVolume"), "050");
        QCOMPARE(engine->mixer.kitVolume(1), 50);
        QCOMPARE(item<ValueLabel>(w, "LblKitVol", 1)->text(), QString("050"));
        QVERIFY(!control<QListWidget>(w, "lstVolume")->isVisible());
        // A wave track without a sample: the click only closes the lists.
        QTest::mouseClick(item<ValueLabel>(w, "LblWaveVol", 3), Qt::LeftButton);
        QVERIFY(!control<QListWidget>(w, "lstVolume")->isVisible());
    }

    // Tempo list and drag: the label, the step length and the closing of the list follow each
    // change.
    void tempoListAndLabels() {
        engine->transport.setTempo(130);
        QCOMPARE(control<ValueLabel>(w, "LblTempo")->text(), QString("Tempo 130"));
        QTest::mouseClick(control<ValueLabel>(w, "LblTempo"), Qt::LeftButton);
        QVERIFY(control<QListWidget>(w, "lstTempo")->isVisible());
        // 130 is not in the list, so it opens on Tempo 120.
        QCOMPARE(control<QListWidget>(w, "lstTempo")->currentItem()->text(), QString("Tempo 120"));
        clickItem(control<QListWidget>(w, "lstTempo"), "Tempo 200");
        QCOMPARE(control<ValueLabel>(w, "LblTempo")->text(), QString("Tempo 200"));
        // 200 beats a minute are 300 ms a beat; at four steps a beat that is 75 ms a step.
        QCOMPARE(engine->vars.StepMilliseconds.load(), 75.0f);
        QVERIFY(!control<QListWidget>(w, "lstTempo")->isVisible());
        // Drag: one beat per minute per pixel (15 twips) right of 40.
        QTest::mousePress(control<ValueLabel>(w, "LblTempo"), Qt::LeftButton, {}, QPoint(2, 5));
        QTest::mouseMove(control<ValueLabel>(w, "LblTempo"), QPoint(60, 5));
        QTest::mouseRelease(control<ValueLabel>(w, "LblTempo"), Qt::LeftButton, {}, QPoint(60, 5));
        QCOMPARE(engine->transport.tempo(), 100);
        QVERIFY(!control<QListWidget>(w, "lstTempo")->isVisible());
    }

    // Pattern spinner 4 shows as Pattern 005; three patterns from there give the range 005-007.
    void playRangeLabel() {
        control<Spinner>(w, "VsbPtrnNo")->setValue(4);
        control<Spinner>(w, "VsbPatterns")->setValue(3);
        QCOMPARE(control<ValueLabel>(w, "lblPatterns")->text(), QString("Play 005-007"));
        // A double click narrows the range to the one displayed pattern.
        QTest::mouseDClick(control<ValueLabel>(w, "lblPatterns"), Qt::LeftButton);
        QCOMPARE(control<ValueLabel>(w, "lblPatterns")->text(), QString("Play 005-005"));
        QCOMPARE(control<ValueLabel>(w, "LblPtrnNo")->text(), QString("Pattern 005 "));
        // The spinner refuses 100 and reports it with false; the displayed pattern, counted from
        // 0, stays 4.
        QVERIFY(!control<Spinner>(w, "VsbPtrnNo")->setValue(100)); // refused: stays on pattern 5
        QCOMPARE(engine->displayedPattern(), 4);
    }

    // Track-menu Solo on synth track 2 arms, then mutes every other track, then clears all mutes.
    void soloSequenceThroughTheTrackMenu() {
        // Right click opens the track menu, item 1 is Solo; the menu is hidden by hand since
        // trigger alone doesn't close it.
        auto soloOn = [&](MuteBox* box) {
            QTest::mouseClick(box, Qt::RightButton);
            QVERIFY(control<QMenu>(w, "mnuTrackTool")->isVisible());
            item<QAction>(w, "mnuTrack", 1)->trigger();
            control<QMenu>(w, "mnuTrackTool")->hide();
        };
        soloOn(item<MuteBox>(w, "ChkSynthMute", 2));
        // Section 1 is the synth section; the kit section is 0.
        QCOMPARE(w->TrackMenuSection, 1);
        QVERIFY(!item<QAction>(w, "mnuTrack", 2)->isVisible()); // no Alternate for synth tracks
        QCOMPARE(mutedCount(), 0);                              // the first Solo only arms
        soloOn(item<MuteBox>(w, "ChkSynthMute", 2));
        // 23 of the 24 boxes: every track but the soloed one, across all three sections.
        QCOMPARE(mutedCount(), 23);
        QVERIFY(!item<MuteBox>(w, "ChkSynthMute", 2)->isChecked());
        // The wave section is muted too, down to its last track.
        QVERIFY(engine->mixer.muted(MuteKind::Wave, 7));
        soloOn(item<MuteBox>(w, "ChkSynthMute", 2));
        QCOMPARE(mutedCount(), 0);
        // A left click still mutes one track.
        QTest::mouseClick(item<MuteBox>(w, "ChkKitMute", 5), Qt::LeftButton);
        QVERIFY(engine->mixer.muted(MuteKind::Kit, 5));
    }

    // Alternate fills a kit track's even steps; Alt with a right click moves the track's cells one
    // step right, wrapping at the end.
    void alternateAndSwitchRight() {
        QTest::mouseClick(item<MuteBox>(w, "ChkKitMute", 4), Qt::RightButton);
        QCOMPARE(w->TrackMenuSection, 0);
        QCOMPARE(w->TrackMenuTrack, 4);
        item<QAction>(w, "mnuTrack", 2)->trigger();
        control<QMenu>(w, "mnuTrackTool")->hide();
        // Steps 0, 2, ..., 14 set, odd steps empty.
        for (int s = 0; s < 16; ++s)
            QCOMPARE(IsSet(kit(s, 4)), s % 2 == 0);
        // Step 2's edge pixel is drawn in the shadow colour of a set cell.
        QCOMPARE(control<StepGrid>(w, "PicKitBtns")->image().pixelColor(2 * 29, 4 * 17),
                 QColor(128, 128, 128));

        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {},
                          cellCenter(15, 0));
        // The cell at step 15 wraps round to step 0.
        QTest::mouseClick(item<MuteBox>(w, "ChkKitMute", 0), Qt::RightButton, Qt::AltModifier);
        QVERIFY(IsSet(kit(0, 0)));
        QVERIFY(!IsSet(kit(15, 0)));
        // Shift+Ctrl does nothing.
        QTest::mouseClick(item<MuteBox>(w, "ChkKitMute", 0), Qt::RightButton,
                          Qt::ShiftModifier | Qt::ControlModifier);
        QVERIFY(IsSet(kit(0, 0)));
    }

    // A click on a wave track with no sample changes no trigger, no pixel and not the modified
    // flag.
    void waveGridIgnoresTracksWithoutSample() {
        const QImage before = control<StepGrid>(w, "PicWaveBtns")->image();
        QTest::mouseClick(control<StepGrid>(w, "PicWaveBtns"), Qt::LeftButton, {},
                          cellCenter(3, 4));
        QCOMPARE(engine->store.WaveTriggers[3][4], WaveCell(0));
        QCOMPARE(control<StepGrid>(w, "PicWaveBtns")->image(), before);
        QVERIFY(!engine->modified());
    }

    // The label shows the stored frequency times ten, five digits wide: 100 reads 01000 Hz and
    // 4410 reads 44100 Hz.
    void frequencyAndWaveVolumeLabels() {
        engine->mixer.setWaveFrequency(2, 100);
        QCOMPARE(item<ValueLabel>(w, "LblFreq", 2)->text(), QString("01000 Hz"));
        engine->mixer.setWaveFrequency(2, 4410);
        QCOMPARE(item<ValueLabel>(w, "LblFreq", 2)->text(), QString("44100 Hz"));
        // Double clicks cycle 100, 80, 60, 100.
        QTest::mouseDClick(item<ValueLabel>(w, "LblWaveVol", 2), Qt::LeftButton);
        QCOMPARE(item<ValueLabel>(w, "LblWaveVol", 2)->text(), QString("80"));
        QTest::mouseDClick(item<ValueLabel>(w, "LblWaveVol", 2), Qt::LeftButton);
        QTest::mouseDClick(item<ValueLabel>(w, "LblWaveVol", 2), Qt::LeftButton);
        QCOMPARE(engine->mixer.waveVolume(2), 100);
    }

    void deviceMenu() {
        // Two devices plus the Midi Mapper entry.
        QCOMPARE(w->midiDeviceCount(), 3);
        QCOMPARE(item<QAction>(w, "mnuDevs", 0)->text(), QString("Midi Mapper"));
        // Menu index 2 is Port B, which init set to fail.
        w->selectMidiDevice(2);
        QCOMPARE(prompts->shown.size(), size_t(1));
        QCOMPARE(prompts->shown[0].text, std::string("Unable To Open Port B"));
        QVERIFY(prompts->shown[0].icon == PromptIcon::Error);
        // The failed device still shows as checked and the mapper loses its check, while the
        // output stays closed.
        QVERIFY(item<QAction>(w, "mnuDevs", 2)->isChecked());
        QVERIFY(!item<QAction>(w, "mnuDevs", 0)->isChecked());
        QVERIFY(!engine->MidiOut.isOpen());
        devices->log->clear();
        // Index 1 is Port A, which opens.
        w->selectMidiDevice(1);
        QVERIFY(engine->MidiOut.isOpen());
        const auto sent = devices->log->snapshot();
        // Opening the port sends eight words; the sixth is a program change, status 0xC5 with
        // program 81 in the second byte.
        QCOMPARE(sent.size(), size_t(8));
        QCOMPARE(sent[5].word, 0xC5u + 81u * 256u);
    }

    // Loading a sample through its label enables the track's controls, a grid click sets a
    // trigger, and deleting the sample clears its triggers in every pattern.
    void sampleImportWaveCellsAndEditor() {
        QTemporaryDir dir;
        // The application folder points into the temporary folder for this test.
        SetAppFolder(dir.path() + "/");
        const QString kick = writeWave(dir.filePath("kick.wav"), 44100);
        TestMainWindowHost host;
        // The host answers the window's file question with the kick file instead of a dialog.
        host.sampleFile = [&] { return kick; };
        ScopedHost hosted(*w, host);
        QTest::mouseClick(item<ValueLabel>(w, "LblSample", 1), Qt::LeftButton);
        // The label shows the file's base name.
        QCOMPARE(item<ValueLabel>(w, "LblSample", 1)->text(), QString("kick"));
        QCOMPARE(item<ValueLabel>(w, "LblFreq", 1)->text(), QString("44100 Hz"));
        QVERIFY(item<Spinner>(w, "VsbFreq", 1)->isEnabled());
        QVERIFY(item<QPushButton>(w, "CmdDelWave", 1)->isEnabled());

        QTest::mouseClick(control<StepGrid>(w, "PicWaveBtns"), Qt::LeftButton, {},
                          cellCenter(3, 1));
        // A set wave cell holds -1.
        QCOMPARE(engine->store.WaveTriggers[3][1], WaveCell(-1));
        // Row 40 is pattern 2, step 8, outside the displayed pattern.
        engine->store.WaveTriggers[40][1] = -1; // another pattern
        QTest::mouseClick(item<QPushButton>(w, "CmdDelWave", 1), Qt::LeftButton);
        QCOMPARE(item<ValueLabel>(w, "LblSample", 1)->text(), QString());
        QCOMPARE(engine->store.WaveTriggers[3][1], WaveCell(0));
        // The delete clears the trigger in the other pattern as well.
        QCOMPARE(engine->store.WaveTriggers[40][1], WaveCell(0));
        QVERIFY(!item<Spinner>(w, "VsbFreq", 1)->isEnabled());

        // The temporary folder goes away at the end of the test, so the application folder is
        // cleared first.
        SetAppFolder(QString());
    }

    // "&Open Mixer" and "&Edit Wave..." start the programs found on PATH: here small scripts in
    // a folder of the test's own, each writing its arguments (one a line) beside itself.
    void toolsFollowTheProgramsOnPath() {
        QTemporaryDir bin;
        // Spaces, a semicolon and quotes in the name show whether the path reaches the program as
        // one argument.
        const QString sample = writeWave(bin.filePath("my kick; \"take 2\".wav"), 44100);
        const auto addTool = [&](const QString& name) {
            QFile f(bin.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The script writes each argument on its own line to "<its own path>.args"; with no
            // arguments printf still writes one empty line.
            f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        };
        const auto argsOf = [&](const QString& name) {
            QFile f(bin.filePath(name + ".args"));
            // "-" means the args file doesn't exist: the program never ran, or its file was
            // removed.
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("-");
        };
        const QByteArray path = qgetenv("PATH");
        // PATH holds only the test folder, so only the scripts added below can be found.
        qputenv("PATH", bin.path().toLocal8Bit());
        QDesktopServices::setUrlHandler("file", this, "openUrl");
        // The guard restores PATH and the file handler however the test leaves.
        const auto restore = qScopeGuard([&] {
            QDesktopServices::unsetUrlHandler("file");
            qputenv("PATH", path);
        });

        // Nothing installed: the mixer command is disabled, the menu names the setting and a
        // sample label opens the sample with the desktop's default program.
        rebuild("normal");
        const size_t before = prompts->shown.size();
        QVERIFY(!control<QAction>(w, "mnuMixer")->isEnabled());
        control<QAction>(w, "mnuEditWave")->trigger();
        QCOMPARE(prompts->shown.size(), before + 1);
        // The prompt names the WaveEditor setting.
        QVERIFY(prompts->shown.back().text.find("\"WaveEditor\"") != std::string::npos);
        QVERIFY(waveSlots->OpenWaveFile(sample, 1));
        QTest::mouseClick(item<ValueLabel>(w, "LblSample", 1), Qt::RightButton);
        // The right click handed the sample to the desktop's file handler, here openUrl.
        QCOMPARE(openedUrls, QList<QUrl>{QUrl::fromLocalFile(sample)});
        // Opening the sample that way raised no further prompt.
        QCOMPARE(prompts->shown.size(), before + 1);

        // A mixer and an editor installed: both start, the sample's path as one argument.
        addTool("pwvucontrol");
        addTool("qpwgraph");
        addTool("audacity");
        rebuild("normal");
        QVERIFY(waveSlots->OpenWaveFile(sample, 1));
        QVERIFY(control<QAction>(w, "mnuMixer")->isEnabled());
        control<QAction>(w, "mnuMixer")->trigger();
        // The mixer started with no arguments, so its args file holds only the newline.
        QTRY_COMPARE(argsOf("pwvucontrol"), QString("\n"));
        // Only the first mixer script ran; qpwgraph wrote nothing.
        QCOMPARE(argsOf("qpwgraph"), QString("-"));
        QTest::mouseClick(item<ValueLabel>(w, "LblSample", 1), Qt::LeftButton, Qt::ShiftModifier);
        // Shift with a left click on the sample label runs the editor with the sample's path as
        // its one argument.
        QTRY_COMPARE(argsOf("audacity"), sample + "\n");
        // The args file is removed so the next run can be told apart from this one.
        QFile::remove(bin.filePath("audacity.args"));
        control<QAction>(w, "mnuEditWave")->trigger();
        // Edit Wave from the menu starts the editor with no argument.
        QTRY_COMPARE(argsOf("audacity"), QString("\n"));
        // Still only the URL opened in the first half.
        QCOMPARE(openedUrls.size(), 1);
        QCOMPARE(prompts->shown.size(), before + 1);
    }

    // A two-pattern play range: the display moves to the next pattern during play, and Stop
    // returns there and moves the range on.
    void playRangeShowsTheNextPatternAndStopReturnsToIt() {
        control<Spinner>(w, "VsbPatterns")->setValue(2);
        QTest::mouseClick(control<QPushButton>(w, "CmdPlay"), Qt::LeftButton);
        // At 125 ms a step, 16 steps are 2000 ms; 10 ms more puts playback into the range's second
        // pattern.
        timers->advance(16 * 125 + 10);
        QTRY_COMPARE(control<ValueLabel>(w, "LblPtrnNo")->text(), QString("Pattern 002 "));
        QCOMPARE(control<ValueLabel>(w, "lblPatterns")->text(),
                 QString("Play 001-002")); // not recomputed
        QTest::mouseClick(control<GGCommand>(w, "CmdStop"), Qt::LeftButton);
        // Stop leaves pattern 2 displayed, index 1 counted from 0.
        QCOMPARE(engine->displayedPattern(), 1);
        QCOMPARE(control<ValueLabel>(w, "lblPatterns")->text(), QString("Play 002-003"));
    }

    // Play once stops by itself after one pass and restores the buttons; the toolbar and a right
    // click on Play start the same single pass.
    void singleLoopStopsAfterOnePass() {
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(0, 0));
        QTest::mouseClick(control<QPushButton>(w, "CmdPlayNoLoop"), Qt::LeftButton);
        QVERIFY(!control<QPushButton>(w, "CmdPlay")->isEnabled());
        QVERIFY(control<GGCommand>(w, "CmdStop")->isEnabled());
        QVERIFY(w->tmrSinglePattern.isActive());
        // 17 steps, 2125 ms, runs past the 2000 ms pass.
        timers->advance(17 * 125);
        QTRY_VERIFY(control<QPushButton>(w, "CmdPlay")->isEnabled());
        QVERIFY(!control<GGCommand>(w, "CmdStop")->isEnabled());
        QVERIFY(!w->tmrSinglePattern.isActive());
        // The toolbar Play with Shift and a right click on Play also play once.
        QTest::mouseClick(item<ToolButton>(w, "btnTool", 6), Qt::LeftButton, Qt::ShiftModifier);
        QVERIFY(w->tmrSinglePattern.isActive());
        // Toolbar button 7 stops playback, which enables Play again.
        QTest::mouseClick(item<ToolButton>(w, "btnTool", 7), Qt::LeftButton);
        QVERIFY(control<QPushButton>(w, "CmdPlay")->isEnabled());
        QTest::mouseClick(control<QPushButton>(w, "CmdPlay"), Qt::RightButton);
        QVERIFY(w->tmrSinglePattern.isActive());
        QVERIFY(engine->vars.PlayOnce.load() != 0);
        QTest::mouseClick(control<GGCommand>(w, "CmdStop"), Qt::LeftButton);
        // Stop while stopped only silences hanging notes.
        devices->log->clear();
        // A stop while nothing plays sends one word, a reset.
        engine->transport.stop();
        const auto sent = devices->log->snapshot();
        QCOMPARE(sent.size(), size_t(1));
        QVERIFY(sent[0].reset);
    }

    // Shift or the right button on the toolbar's Play while a pattern plays turns the run into
    // a single pass: the poll starts and the playback ends after the pass.
    void toolbarPlayOnceWhilePlaying() {
        // A set cell, so playback has a note to send.
        QTest::mouseClick(control<StepGrid>(w, "PicKitBtns"), Qt::LeftButton, {}, cellCenter(0, 0));
        // Once with Shift and the left button, once with the right button alone.
        for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
            QTest::mouseClick(item<ToolButton>(w, "btnTool", 6), Qt::LeftButton);
            QVERIFY(engine->transport.playing());
            QVERIFY(!w->tmrSinglePattern.isActive());
            // Five steps, 625 ms, into the pattern before switching to a single pass.
            timers->advance(5 * 125);
            QTest::mouseClick(item<ToolButton>(w, "btnTool", 6), button,
                              button == Qt::LeftButton ? Qt::ShiftModifier : Qt::NoModifier);
            QVERIFY(engine->transport.pollActive());
            QVERIFY(engine->vars.PlayOnce.load() != 0);
            QVERIFY(w->tmrSinglePattern.isActive());
            // 17 steps give the single pass time to end.
            timers->advance(17 * 125);
            QTRY_VERIFY(control<QPushButton>(w, "CmdPlay")->isEnabled());
            QVERIFY(!w->tmrSinglePattern.isActive());
        }
    }
};

QTEST_MAIN(FrmStepLoomTest)
#include "FrmStepLoomTest.moc"
