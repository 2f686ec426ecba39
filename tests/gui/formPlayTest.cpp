// The piano window as the user reaches it: keys typed into the window, its controls clicked,
// chords whose later notes come on the clock, the minimised window playing the main window's
// keys, and the main window's piano toggle showing, hiding and losing it.
#include "piano/ui/formPlay.h"
#include "../common/FakeAudioInputStream.h"
#include "FindControl.h"
#include "TestHosts.h"
#include "app/AppLifeCycle.h"
#include "app/KeyboardShortcutsSheet.h"
#include "app/PianoSongRoute.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"
#include "controls/GGCommand.h"
#include "editor/ui/FileCommands.h"
#include "editor/ui/FrmKeyboardShortcuts.h"
#include "editor/ui/FrmStepLoom.h"
#include "engine/Engine.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/SettingsStore.h"
#include "files/WaveSlots.h"
#include "midi/RecordingMidiOut.h"
#include "piano/SongText.h"
#include "piano/SpeakerVolume.h"
#include "piano/ui/MediaButton.h"
#include "piano/ui/MediaPanel.h"
#include "piano/ui/PianoKeyButton.h"
#include "song/ModMIDI.h"
#include "system/Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <QtTest>

#include <memory>
#include <vector>

using namespace steploom;

namespace {

struct RecordingSpeakers final : SpeakerVolume {
    std::vector<int> calls;
    bool SetVolume(int percent) override {
        calls.push_back(percent);
        return percent >= 0 && percent <= 100;
    }
};

constexpr std::uint32_t Word(int status, int d1, int d2 = 0) {
    return static_cast<std::uint32_t>(status | d1 << 8 | d2 << 16);
}

} // namespace

class formPlayTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<VirtualTimerService> timers;
    std::unique_ptr<RecordingSoundBuffers> buffers;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<RecordingMidiOut::Log> log;
    std::unique_ptr<SettingsStore> store;
    RecordingSpeakers speakers;
    ModMIDI midi;
    ScriptedPrompts prompts;
    QPointer<formPlay> w;

    QString iniPath() const { return dir->filePath(QStringLiteral("settings.ini")); }

    formPlay* open(QWidget* main = nullptr) {
        auto* p = new formPlay(*engine, *store, speakers, midi, prompts, dir->path(), main);
        p->show();
        p->activateWindow();
        if (!QTest::qWaitForWindowActive(p)) return nullptr;
        log->clear();
        return p;
    }
    std::vector<std::uint32_t> words() {
        std::vector<std::uint32_t> out;
        for (const auto& e : log->snapshot())
            out.push_back(e.reset ? 0xFFFFFFFFu : e.word);
        return out;
    }
    void key(Qt::Key k, Qt::KeyboardModifiers mods = {}) {
        QTest::keyPress(w.data(), k, mods);
        QTest::keyRelease(w.data(), k, mods);
    }
    QColor face(int position) { return w->keyButton(position)->faceColor(); }
    // Ticks the recording clock `n` times; the note-on words on channel 11 that came, with the
    // tick (1-based) of each.
    std::vector<std::pair<int, std::uint32_t>> tickNotes(int n) {
        std::vector<std::pair<int, std::uint32_t>> out;
        for (int i = 1; i <= n; ++i) {
            log->clear();
            w->recorder().tick();
            for (std::uint32_t word : words())
                if ((word & 0xFF) == 0x9B && (word >> 16) != 0) out.emplace_back(i, word);
        }
        return out;
    }
    std::vector<std::uint32_t> notesOn() {
        std::vector<std::uint32_t> out;
        for (std::uint32_t word : words())
            if ((word & 0xFF) == 0x9B && (word >> 16) != 0) out.push_back(word);
        return out;
    }
    static QByteArray fileBytes(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static void writeBytes(const QString& path, const QByteArray& bytes) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

private slots:
    void initTestCase() {
        // The program's life cycle reads the user's settings: a private home for them.
        static QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
        qputenv("HOME", home.path().toUtf8()); // the dialogs' fall-back folder
    }
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        timers = std::make_unique<VirtualTimerService>();
        buffers = std::make_unique<RecordingSoundBuffers>();
        engine = std::make_unique<Engine>(*timers, *buffers);
        log = std::make_shared<RecordingMidiOut::Log>();
        engine->MidiOut.attach(std::make_unique<RecordingMidiOut>(log));
        store = std::make_unique<SettingsStore>(iniPath());
        speakers.calls.clear();
    }
    void cleanup() {
        delete w.data();
        store.reset();
        engine.reset();
    }

    void layoutAndLabels() {
        w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Tonnika 3.1"));
        const DisplayScale scale = DisplayScale::Current();
        QCOMPARE(item<PianoKeyButton>(w, "btnNote", 0)->size(),
                 QSize(scale.fromTwips(390), scale.fromTwips(1515)));
        QCOMPARE(item<PianoKeyButton>(w, "btnNoteBlack", 0)->size(),
                 QSize(scale.fromTwips(270), scale.fromTwips(975)));
        // The black keys lie over the gaps of the white keys, the label row under the keys.
        QVERIFY(item<PianoKeyButton>(w, "btnNoteBlack", 0)
                    ->geometry()
                    .intersects(item<PianoKeyButton>(w, "btnNote", 0)->geometry()));
        QVERIFY(item<PianoKeyButton>(w, "btnNoteBlack", 0)
                    ->geometry()
                    .intersects(item<PianoKeyButton>(w, "btnNote", 1)->geometry()));
        QCOMPARE(item<PianoKeyButton>(w, "btnNote", 28)->caption(), QStringLiteral("B"));
        QCOMPARE(item<PianoKeyButton>(w, "btnNote", 28)->x(),
                 item<PianoKeyButton>(w, "btnNote", 27)->x());
        QVERIFY(!item<PianoKeyButton>(w, "btnNote", 28)->isEnabled());
        QCOMPARE(control<QComboBox>(w, "cmbInstruments")->count(), 128);
        QCOMPARE(control<QComboBox>(w, "cmbAltInstruments")->currentText(),
                 QStringLiteral("Steel String Guitar"));
        QCOMPARE(control<QComboBox>(w, "cmbChord")->count(), 15);
        QVERIFY(item<QRadioButton>(w, "optOctave", 2)->isChecked());
        QVERIFY(control<QCheckBox>(w, "chkReverb")->isChecked());
        QCOMPARE(control<QScrollBar>(w, "hsVolume")->value(), 100);
        // Labels hidden until "Show Keys" ("-" key), black keys black then grey.
        QVERIFY(item<PianoKeyButton>(w, "btnNote", 0)->caption().isEmpty());
        QCOMPARE(item<PianoKeyButton>(w, "btnNote", 0)->Tag, QStringLiteral("q"));
        key(Qt::Key_Minus);
        QVERIFY(control<QCheckBox>(w, "chkShowKeys")->isChecked());
        QCOMPARE(item<PianoKeyButton>(w, "btnNote", 0)->caption(), QStringLiteral("q"));
        QCOMPARE(item<PianoKeyButton>(w, "btnNoteBlack", 13)->caption(), QStringLiteral("\\ A"));
        QCOMPARE(item<PianoKeyButton>(w, "btnNoteBlack", 0)->faceColor(), QColor(0x80, 0x80, 0x80));
        // "v" makes the window taller.
        const int small = w->height();
        QTest::mouseClick(control<QCheckBox>(w, "chkInterface"), Qt::LeftButton);
        QVERIFY(w->height() > small);
        QVERIFY(control<QFrame>(w, "frmAdvanced")->isVisible());
    }

    // At both display scales every control lies inside the window (the "v" box at the end of
    // the top row too) and inside its frame in the lower panel, with the music player and the
    // capture in place; the capture's status line fits in its panel.
    void layoutFitsAtBothScales() {
        for (const char* scale : {"normal", "large"}) {
            qputenv("STEPLOOM_DISPLAY_SCALE", scale);
            w = open();
            QVERIFY(w);
            auto* panel = new MediaPanel(
                nullptr, prompts, std::string(), std::make_unique<test::FakeAudioInputStream>(),
                [this] { return control<QScrollBar>(w, "hsDxVolume")->value(); });
            w->setMediaPanel(panel);
            QTest::mouseClick(control<QCheckBox>(w, "chkInterface"), Qt::LeftButton);
            QVERIFY(control<QFrame>(w, "frmAdvanced")->isVisible());
            control<QLabel>(panel, "lblStatus")
                ->setText(
                    QStringLiteral("recording: Length recording  9999.5 s ( 1763911800 bytes)"));
            QApplication::processEvents(); // the layouts take the text
            const auto inside = [&](QWidget* parent) {
                for (QWidget* c : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                    if (c->isHidden() || c->isWindow()) continue;
                    const QString what =
                        QStringLiteral("%1 \"%2\" ends at %3 of %4 (%5 scale)")
                            .arg(QString::fromLatin1(c->metaObject()->className()))
                            .arg(c->objectName().isEmpty() ? c->property("text").toString()
                                                           : c->objectName())
                            .arg(c->geometry().right())
                            .arg(parent->width())
                            .arg(QString::fromLatin1(scale));
                    QVERIFY2(parent->rect().contains(c->geometry()), qPrintable(what));
                }
            };
            inside(w.data());
            inside(control<QFrame>(w, "frmAdvanced"));
            inside(control<QGroupBox>(w, "fraRobot"));
            inside(panel);
            // The status text is shown whole.
            QVERIFY(control<QLabel>(panel, "lblStatus")->contentsRect().width() >=
                        control<QLabel>(panel, "lblStatus")
                            ->fontMetrics()
                            .horizontalAdvance(control<QLabel>(panel, "lblStatus")->text()) ||
                    control<QLabel>(panel, "lblStatus")->wordWrap());
            QVERIFY(control<QLabel>(panel, "lblStatus")->height() >=
                    control<QLabel>(panel, "lblStatus")
                        ->heightForWidth(control<QLabel>(panel, "lblStatus")->width()));
            // STEPLOOM_SHOT_DIR keeps a picture of the window at each scale for a look.
            const QString shots = qEnvironmentVariable("STEPLOOM_SHOT_DIR");
            if (!shots.isEmpty())
                w->grab().save(QDir(shots).filePath(QStringLiteral("piano-%1.png").arg(scale)));
            // The white keys fill the row from edge to edge.
            QCOMPARE(item<PianoKeyButton>(w, "btnNote", 27)->geometry().right() + 1 +
                         item<PianoKeyButton>(w, "btnNote", 0)->x(),
                     w->width());
            delete w.data();
        }
        qunsetenv("STEPLOOM_DISPLAY_SCALE");
    }

    // The window opens below the main window when it fits there, else at the bottom of the
    // screen, at the main window's left edge.
    void placedBelowTheMainWindow() {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        struct Case {
            int mainTop, mainHeight;
            bool below;
        } cases[] = {{area.top() + 10, 150, true}, {area.top() + 10, area.height() - 40, false}};
        for (const Case& c : cases) {
            QWidget main;
            main.setGeometry(area.left() + 30, c.mainTop, 400, c.mainHeight);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            w = open(&main);
            QVERIFY(w);
            QCOMPARE(w->frameGeometry().left(), main.frameGeometry().left());
            const QString shots = qEnvironmentVariable("STEPLOOM_SHOT_DIR");
            if (!shots.isEmpty())
                w->screen()->grabWindow(0).save(QDir(shots).filePath(
                    QStringLiteral("piano-placed-%1.png").arg(c.below ? "below" : "bottom")));
            if (c.below)
                QCOMPARE(w->frameGeometry().top(), main.frameGeometry().bottom() + 1);
            else
                QCOMPARE(w->frameGeometry().bottom(), area.bottom());
            delete w.data();
        }
    }

    // A long custom chord line is cut short in the list (whole in its tooltip), so the list
    // does not open as wide as the screen; the chord still plays from the whole line.
    void longChordLineKeepsTheListNarrow() {
        QFile chords(dir->filePath(QStringLiteral("chords.txt")));
        QVERIFY(chords.open(QIODevice::WriteOnly));
        const QByteArray line = QString(QStringLiteral("Long")).leftJustified(40).toLatin1() + "C" +
                                QByteArray(200, '-') + "\n"; // about as long as a line may be
        chords.write(line);
        chords.close();
        w = open();
        QVERIFY(w);
        QCOMPARE(control<QComboBox>(w, "cmbChord")->count(), 16);
        QVERIFY(control<QComboBox>(w, "cmbChord")->view()->sizeHintForColumn(0) <= w->width() / 2);
        const QString whole = w->keyboard().chordTexts().at(15);
        QVERIFY(whole.size() > 200);
        QCOMPARE(control<QComboBox>(w, "cmbChord")->itemData(15, Qt::ToolTipRole).toString(),
                 whole);
        QVERIFY(control<QComboBox>(w, "cmbChord")->itemText(15).startsWith(QStringLiteral("Long")));
    }

    // Typed keys: the note-on with the instrument's program change on channel 11 at the volume
    // bar's velocity, the key lit and named; the release as Reverb says.
    void typedKeysPlayAndRelease() {
        w = open();
        QVERIFY(w);
        QTest::mouseClick(control<QCheckBox>(w, "chkReverb"),
                          Qt::LeftButton); // Reverb off: every release stops
        QVERIFY(!w->keyboard().controls().reverb);
        struct Case {
            Qt::Key key;
            Qt::KeyboardModifiers mods;
            int note;
            int position; // the lit key, 0 for none
        };
        const Case cases[] = {
            {Qt::Key_Q, {}, 48, 8},   {Qt::Key_Q, Qt::ShiftModifier, 36, 1},
            {Qt::Key_A, {}, 68, 42},  {Qt::Key_Backslash, {}, 68, 42},
            {Qt::Key_Tab, {}, 47, 7}, {Qt::Key_Slash, {}, 84, 0},
            {Qt::Key_2, {}, 49, 34},  {Qt::Key_Comma, {}, 81, 27},
        };
        for (const Case& c : cases) {
            log->clear();
            QTest::keyPress(w.data(), c.key, c.mods);
            QCOMPARE(words(), (std::vector<std::uint32_t>{Word(0xCB, 0), Word(0x9B, c.note, 100)}));
            if (c.position) QCOMPARE(face(c.position), QColor(0, 0, 255));
            QVERIFY(
                control<QLineEdit>(w, "txtNotes")
                    ->text()
                    .endsWith(QString::fromLatin1(
                        NoteNames.substr(4 * ((c.position ? c.position : 49) - 1), 4).data(), 4)));
            QTest::keyRelease(w.data(), c.key, c.mods);
            QCOMPARE(words().back(), Word(0x8B, c.note, 0));
            if (c.position)
                QCOMPARE(face(c.position).rgb(),
                         c.position <= 28 ? QColor(Qt::white).rgb() : QColor(Qt::black).rgb());
        }

        // Key repeat plays nothing more; the alternate instrument while Alt is held; the
        // volume bar is the velocity.
        log->clear();
        control<QScrollBar>(w, "hsVolume")->setValue(90);
        QTest::keyPress(w.data(), Qt::Key_W);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QStringLiteral("w"), true);
        QApplication::sendEvent(w.data(), &repeat);
        QTest::keyRelease(w.data(), Qt::Key_W);
        QTest::keyPress(w.data(), Qt::Key_Alt, Qt::AltModifier);
        QTest::keyPress(w.data(), Qt::Key_W, Qt::AltModifier);
        QTest::keyRelease(w.data(), Qt::Key_W, Qt::AltModifier);
        QTest::keyRelease(w.data(), Qt::Key_Alt);
        QCOMPARE(words(), (std::vector<std::uint32_t>{
                              Word(0xCB, 0), Word(0x9B, 50, 90), Word(0xCB, 0), Word(0x8B, 50),
                              Word(0xCB, 25), Word(0x9B, 50, 90), Word(0xCB, 25), Word(0x8B, 50)}));
    }

    // The controls bound to the model, changed with the mouse and with the command keys.
    void controlsAndCommandKeys() {
        w = open();
        QVERIFY(w);
        // The drum switch: drum hits on channel 10 and the drum names as tooltips.
        QTest::mouseClick(control<GGCommand>(w, "btnDrums"), Qt::LeftButton);
        QVERIFY(control<QCheckBox>(w, "chkDrums")->isChecked());
        QCOMPARE(control<GGCommand>(w, "btnDrums")->Caption(), QStringLiteral("Midi Synth"));
        QCOMPARE(item<PianoKeyButton>(w, "btnNote", 7)->toolTip(),
                 QStringLiteral("Acoustic Bass Drum"));
        key(Qt::Key_Q);
        QCOMPARE(words(), (std::vector<std::uint32_t>{Word(0x99, 35, 100), Word(0x89, 35)}));
        key(Qt::Key_Backspace);
        QVERIFY(!control<QCheckBox>(w, "chkDrums")->isChecked());
        QCOMPARE(control<GGCommand>(w, "btnDrums")->Caption(), QStringLiteral("Drums Synth"));
        QVERIFY(item<PianoKeyButton>(w, "btnNote", 7)->toolTip().isEmpty());

        // Octave option "4" by a click, then Home back to "3"; the tone bar.
        QTest::mouseClick(item<QRadioButton>(w, "optOctave", 3), Qt::LeftButton);
        log->clear();
        key(Qt::Key_Q);
        QCOMPARE(words().back(), Word(0x9B, 60, 100));
        key(Qt::Key_Home);
        QVERIFY(item<QRadioButton>(w, "optOctave", 2)->isChecked());
        control<QScrollBar>(w, "hsTone")->setValue(-12);
        log->clear();
        key(Qt::Key_Q);
        QCOMPARE(words().back(), Word(0x9B, 36, 100));
        QTest::mouseClick(control<QPushButton>(w, "btnTone"), Qt::LeftButton);
        QCOMPARE(control<QScrollBar>(w, "hsTone")->value(), 0);

        // Instruments: F-key presets, Page Down, the bounds of the list.
        key(Qt::Key_F2);
        QCOMPARE(control<QComboBox>(w, "cmbInstruments")->currentText(),
                 QStringLiteral("Music Box"));
        key(Qt::Key_PageDown);
        QCOMPARE(control<QComboBox>(w, "cmbInstruments")->currentIndex(), 11);
        key(Qt::Key_F5, Qt::AltModifier);
        QCOMPARE(control<QComboBox>(w, "cmbAltInstruments")->currentText(),
                 QStringLiteral("Violin"));
        control<QComboBox>(w, "cmbInstruments")->setCurrentIndex(127);
        key(Qt::Key_PageDown);
        QCOMPARE(control<QComboBox>(w, "cmbInstruments")->currentText(),
                 QStringLiteral("Gun Shot"));
        // Shift+F2 twice: "Octave", then "Diminished 7th".
        key(Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(control<QComboBox>(w, "cmbChord")->currentText(), QStringLiteral("Octave"));
        key(Qt::Key_F2, Qt::ShiftModifier);
        QCOMPARE(control<QComboBox>(w, "cmbChord")->currentText(),
                 QStringLiteral("Diminished 7th"));

        // Arrows move the volume bar and give it the focus; "Volume:" sets 120.
        key(Qt::Key_Left);
        QCOMPARE(control<QScrollBar>(w, "hsVolume")->value(), 99);
        QVERIFY(control<QScrollBar>(w, "hsVolume")->hasFocus());
        // Keys typed while a control has the focus belong to the piano, not to the control.
        QTest::keyClick(control<QScrollBar>(w, "hsVolume"), Qt::Key_Right);
        QCOMPARE(control<QScrollBar>(w, "hsVolume")->value(), 100);
        QTest::keyClick(control<QScrollBar>(w, "hsVolume"),
                        Qt::Key_Q); // with its "Diminished 7th" chord
        QVERIFY(w->keyboard().playedNotes().endsWith(QStringLiteral("O2C  O2D# O2F# O2A ")));
        QTest::mouseClick(control<QPushButton>(w, "btnMidiVolume"), Qt::LeftButton);
        QCOMPARE(control<QScrollBar>(w, "hsVolume")->value(), 120);

        // Esc: all notes off, the played notes cleared, the main window's Stop asked.
        TestPianoWindowHost host;
        ScopedHost hosted(*w, host);
        int stops = 0;
        host.stopMain = [&] { ++stops; };
        log->clear();
        key(Qt::Key_Escape);
        QCOMPARE(words(), std::vector<std::uint32_t>{0xFFFFFFFFu});
        QVERIFY(control<QLineEdit>(w, "txtNotes")->text().isEmpty());
        QCOMPARE(stops, 1);

        // The "MIDI" box lets the output go and opens the device menu through its hook.
        int menus = 0;
        host.midiDevices = [&] { ++menus; };
        QTest::mouseClick(control<QCheckBox>(w, "btnMidi"), Qt::LeftButton);
        QCOMPARE(menus, 1);
        QVERIFY(!w->keyboard().midiTaken());
        QTest::keyPress(w.data(), Qt::Key_Q); // a held key clears the box
        QVERIFY(!control<QCheckBox>(w, "btnMidi")->isChecked());
        QVERIFY(w->keyboard().midiTaken());
        QTest::keyRelease(w.data(), Qt::Key_Q);

        // A press on an instrument box opens the picker for that box.
        std::vector<bool> pickers;
        host.instrumentPicker = [&](bool alternate) { pickers.push_back(alternate); };
        QTest::mouseClick(control<QComboBox>(w, "cmbInstruments"), Qt::LeftButton);
        QTest::mouseClick(control<QComboBox>(w, "cmbAltInstruments"), Qt::LeftButton);
        QCOMPARE(pickers, (std::vector<bool>{false, true}));
    }

    // A chord with a delay: its later notes come on the clock at their delays while the window
    // goes on playing typed keys; their keys light when the window's timer sees them sounded.
    void delayedChordNotesComeOnTheClock() {
        w = open();
        QVERIFY(w);
        control<QComboBox>(w, "cmbChord")->setCurrentIndex(3); // "Major"
        control<QScrollBar>(w, "hsAutoChord")->setValue(100);
        QCOMPARE(w->keyboard().ChordDelay(), 0.1);
        QTest::keyPress(w.data(), Qt::Key_Q); // O2C: E and G follow at 100 and 200 ms
        QCOMPARE(words(), (std::vector<std::uint32_t>{Word(0xCB, 0), Word(0x9B, 48, 100)}));
        timers->advance(50);
        QTest::keyPress(w.data(), Qt::Key_R); // answered at once, in between
        QCOMPARE(words().back(), Word(0x9B, 53, 100));
        QCOMPARE(log->snapshot().back().when, Nanos(50 * NanosPerMs));
        timers->advance(49);
        QCOMPARE(words().size(), std::size_t(4)); // nothing due before 100 ms
        timers->advance(1);
        QCOMPARE(words().back(), Word(0x9B, 52, 100));
        QCOMPARE(log->snapshot().back().when, Nanos(100 * NanosPerMs));
        QTRY_COMPARE(face(10), QColor(0, 0, 255)); // O2E lit by the window's timer
        timers->advance(100);
        std::vector<int> lateNotes;
        for (const auto& e : log->snapshot())
            if ((e.word & 0xFF) == 0x9B && e.when == 200 * NanosPerMs)
                lateNotes.push_back(static_cast<int>((e.word >> 8) & 0x7F));
        QCOMPARE(lateNotes, (std::vector<int>{55})); // G of Q's chord at 200 ms
        timers->advance(300);
        QCOMPARE(w->keyboard().pendingChordNotes(), 0);
        // Esc drops what is still to come.
        QTest::keyRelease(w.data(), Qt::Key_Q);
        QTest::keyRelease(w.data(), Qt::Key_R);
        key(Qt::Key_Q);
        QCOMPARE(w->keyboard().pendingChordNotes(), 2);
        key(Qt::Key_Escape);
        QCOMPARE(w->keyboard().pendingChordNotes(), 0);
    }

    // Clicking a key and dragging across the keyboard plays each key entered.
    void mousePlaysAndDrags() {
        w = open();
        QVERIFY(w);
        QTest::mouseClick(control<QCheckBox>(w, "chkReverb"), Qt::LeftButton);
        log->clear();
        PianoKeyButton* first = item<PianoKeyButton>(w, "btnNote", 7);
        QTest::mousePress(first, Qt::LeftButton, {}, QPoint(5, first->height() - 5));
        QCOMPARE(words(), (std::vector<std::uint32_t>{Word(0xCB, 0), Word(0x9B, 48, 100)}));
        QCOMPARE(w->keyboard().MouseKey(), 7);
        // Moving onto the next white key (the pressed key keeps the mouse).
        QMouseEvent move(QEvent::MouseMove, QPointF(first->width() + 5, first->height() - 5),
                         first->mapToGlobal(QPointF(first->width() + 5, first->height() - 5)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(first, &move);
        QCOMPARE(w->keyboard().MouseKey(), 8);
        QVERIFY(words().size() >= 6);
        QCOMPARE(words()[3], Word(0x8B, 48));
        QCOMPARE(words()[5], Word(0x9B, 50, 100));
        QTest::mouseRelease(first, Qt::LeftButton, {}, QPoint(first->width() + 5, 5));
        QCOMPARE(w->keyboard().MouseKey(), -1);
        QCOMPARE(face(9), QColor(Qt::white));
        // A black key lies over the white ones.
        log->clear();
        QTest::mouseClick(item<PianoKeyButton>(w, "btnNoteBlack", 0), Qt::LeftButton, {},
                          QPoint(3, 3));
        QCOMPARE(words()[1], Word(0x9B, 37, 100));
    }

    // Keys held while the window loses the keyboard are released.
    void focusLossReleasesHeldKeys() {
        w = open();
        QVERIFY(w);
        QTest::mouseClick(control<QCheckBox>(w, "chkReverb"), Qt::LeftButton);
        QTest::keyPress(w.data(), Qt::Key_Q);
        QCOMPARE(face(8), QColor(0, 0, 255));
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(words().back(), Word(0x8B, 48));
        QCOMPARE(face(8), QColor(Qt::white));
        QVERIFY(!w->keyboard().keys().anyHeld());
    }

    // Settings restored at the start (a stored speaker volume sets the speakers at once) and
    // stored at the close; custom chords from the data folder.
    void settingsAndCustomChords() {
        store->SaveSetting(QStringLiteral("volume"), QStringLiteral("90"));
        store->SaveSetting(QStringLiteral("dxvolume"), QStringLiteral("1000"));
        store->SaveSetting(QStringLiteral("Drums"), QStringLiteral("1"));
        store->SaveSetting(QStringLiteral("AutoChord"), QStringLiteral("15"));
        QFile chords(dir->filePath(QStringLiteral("chords.txt")));
        QVERIFY(chords.open(QIODevice::WriteOnly));
        chords.write(QString(QStringLiteral("My Chord")).leftJustified(40).toLatin1() + "C3\n");
        chords.close();
        w = open();
        QVERIFY(w);
        QCOMPARE(control<QScrollBar>(w, "hsVolume")->value(), 90);
        QCOMPARE(control<QScrollBar>(w, "hsDxVolume")->value(), 1000);
        QCOMPARE(speakers.calls, std::vector<int>{60});
        QVERIFY(control<QCheckBox>(w, "chkDrums")->isChecked());
        QCOMPARE(control<GGCommand>(w, "btnDrums")->Caption(), QStringLiteral("Midi Synth"));
        QCOMPARE(control<QComboBox>(w, "cmbChord")->count(), 16);
        QCOMPARE(control<QComboBox>(w, "cmbChord")->currentIndex(), 15);
        control<QScrollBar>(w, "hsTone")->setValue(5);
        w->close();
        QCOMPARE(store->GetSetting(QStringLiteral("tone"), {}), QStringLiteral("5"));
        QCOMPARE(store->GetSetting(QStringLiteral("volume"), {}), QStringLiteral("90"));
        QTRY_VERIFY(w.isNull()); // the closed window goes
    }

    void speakerVolumeRefusesValuesOutsideItsRange() {
        SystemSpeakerVolume system;
        QVERIFY(!system.SetVolume(-1));
        QVERIFY(!system.SetVolume(101));
    }

    // The end of the first activation: the piano opens unless Shift is held; Alt minimises the
    // main window first.
    void firstActivationOpensThePiano() {
        struct Case {
            Qt::KeyboardModifiers held;
            bool opened;
            bool minimised;
        };
        for (const Case& c : {Case{{}, true, false}, Case{Qt::ShiftModifier, false, false},
                              Case{Qt::AltModifier, true, true},
                              Case{Qt::ShiftModifier | Qt::AltModifier, false, false}}) {
            ScriptedPrompts prompts;
            WaveSlots waveSlots(*engine, prompts);
            FakeMidiDevices devices;
            FrmStepLoom main(*engine, waveSlots, devices, prompts);
            ProjectIdentity identity;
            ProjectFile file(*engine, waveSlots, identity);
            AppLifeCycle life(*engine, waveSlots, prompts, file, identity);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            life.openPianoAtStart(main, c.held);
            QCOMPARE(control<QPushButton>(&main, "chkTonnika")->isChecked(), c.opened);
            QCOMPARE(main.pianoWindow && main.pianoWindow->isVisible(), c.opened);
            QCOMPARE(main.isMinimized(), c.minimised);
        }
    }

    // Shift+Enter records what is typed, Alt+Enter replays it on the clock: the same notes, the
    // recorded gaps scaled by the tempo; the close writes the slot.
    void recordAndReplayWithKeys() {
        w = open();
        QVERIFY(w);
        w->tmrTime.stop(); // the test drives the clock
        QVERIFY(!control<QPushButton>(w, "btnSave")->isEnabled());
        QCOMPARE(control<QComboBox>(w, "cmbSong")->count(), 8);
        QCOMPARE(control<QComboBox>(w, "cmbSong")->itemText(7), QStringLiteral("Song 8"));
        QCOMPARE(control<QComboBox>(w, "cmbRobot")->itemText(0), QStringLiteral("Melody 1"));
        QCOMPARE(control<QGroupBox>(w, "fraRobot")->title(), QStringLiteral("Robot Player"));
        QCOMPARE(control<QLabel>(w, "lblTempo")->text(), QStringLiteral("100"));
        QCOMPARE(control<QScrollBar>(w, "scTempo")->value(), 900);
        QCOMPARE(control<QPushButton>(w, "btnRec")->toolTip(), QStringLiteral("Record notes"));

        key(Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(control<QPushButton>(w, "btnRec")->isChecked());
        QVERIFY(control<QPushButton>(w, "btnSave")->isEnabled());
        key(Qt::Key_Q);
        for (int i = 0; i < 31; ++i)
            w->recorder().tick();
        key(Qt::Key_W);
        for (int i = 0; i < 50; ++i)
            w->recorder().tick();
        key(Qt::Key_E);
        const std::vector<std::uint32_t> played = notesOn();
        QCOMPARE(played, (std::vector<std::uint32_t>{Word(0x9B, 48, 100), Word(0x9B, 50, 100),
                                                     Word(0x9B, 52, 100)}));
        for (int i = 0; i < 20; ++i)
            w->recorder().tick();
        key(Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(!control<QPushButton>(w, "btnRec")->isChecked());

        // Alt+Enter: the first group at once, then after 310 and 500 ms (and the tick on which
        // a wait is seen to have passed).
        key(Qt::Key_Return, Qt::AltModifier);
        QVERIFY(control<QPushButton>(w, "btnPlay")->isChecked());
        auto heard = tickNotes(120);
        QCOMPARE(heard.size(), std::size_t(4));
        QCOMPARE(heard[0], std::make_pair(1, played[0]));
        QCOMPARE(heard[1], std::make_pair(1 + 32, played[1]));
        QCOMPARE(heard[2], std::make_pair(1 + 32 + 51, played[2]));
        QCOMPARE(heard[3], std::make_pair(1 + 32 + 51 + 21, played[0])); // and round again

        // Tempo "200": every gap twice as long.
        key(Qt::Key_Escape);
        QVERIFY(!control<QPushButton>(w, "btnPlay")->isChecked());
        control<QScrollBar>(w, "scTempo")->setValue(800);
        QCOMPARE(control<QLabel>(w, "lblTempo")->text(), QStringLiteral("200"));
        QTest::mouseClick(control<QPushButton>(w, "btnPlay"), Qt::LeftButton);
        QVERIFY(control<QPushButton>(w, "btnPlay")->isChecked());
        heard = tickNotes(230);
        QCOMPARE(heard.size(), std::size_t(4));
        QCOMPARE(heard[1].first - heard[0].first, 63);
        QCOMPARE(heard[2].first - heard[1].first, 101);
        QCOMPARE(heard[3].first - heard[2].first, 41);
        QCOMPARE(heard[2].second, played[2]);
        QTest::mouseClick(control<QPushButton>(w, "btnNormalTempo"), Qt::LeftButton);
        QCOMPARE(control<QLabel>(w, "lblTempo")->text(), QStringLiteral("100"));

        // Space starts the robot (its slot is empty here), Esc stops everything.
        key(Qt::Key_Space);
        QVERIFY(control<QCheckBox>(w, "chkPlayBeats")->isChecked());
        key(Qt::Key_Escape);
        QVERIFY(!control<QCheckBox>(w, "chkPlayBeats")->isChecked() &&
                !control<QPushButton>(w, "btnPlay")->isChecked());

        // The close writes the recorded slot.
        const QByteArray text = w->recorder().player(SongKind).text;
        QCOMPARE(text.size(), 15);
        w->close();
        QCOMPARE(fileBytes(QDir(dir->path()).filePath(QStringLiteral("song1.sng"))), text);
    }

    // A held key as X reports it: after the first press, a release and a press with the same
    // time stamp every 40 ms, none flagged as a repeat. For two seconds that is one note: in
    // the sound, the played-notes box, the song text and the MIDI take; the real release ends it.
    void heldKeyRepeatedTheXWayPlaysOneNote() {
        w = open();
        QVERIFY(w);
        w->tmrTime.stop(); // the test drives the clock
        QTest::mouseClick(control<QCheckBox>(w, "chkReverb"),
                          Qt::LeftButton); // Reverb off: a release sends its note-off
        key(Qt::Key_Return, Qt::ShiftModifier);
        QVERIFY(control<QPushButton>(w, "btnRec")->isChecked());
        log->clear();
        const auto send = [&](QEvent::Type type, ulong stamp) {
            QKeyEvent e(type, Qt::Key_E, Qt::NoModifier, QStringLiteral("e"));
            e.setTimestamp(stamp);
            QApplication::sendEvent(w.data(), &e);
        };
        send(QEvent::KeyPress, 10000);
        for (ulong t = 10500; t < 12000; t += 40) {
            send(QEvent::KeyRelease, t);
            send(QEvent::KeyPress, t);
            for (int i = 0; i < 4; ++i)
                w->recorder().tick();
        }
        QCOMPARE(words(), (std::vector<std::uint32_t>{Word(0xCB, 0), Word(0x9B, 52, 100)}));
        QCOMPARE(face(10), QColor(0, 0, 255));
        send(QEvent::KeyRelease, 12000);
        QTRY_COMPARE(words().back(), Word(0x8B, 52));
        QCOMPARE(face(10).rgb(), QColor(Qt::white).rgb());
        QCOMPARE(control<QLineEdit>(w, "txtNotes")->text().count(QStringLiteral("O2E")), 1);
        key(Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(w->recorder().player(SongKind).text.left(3), QByteArray("E\0|", 3));
        QCOMPARE(w->recorder().player(SongKind).text.size(), 5);
        int takeNotes = 0;
        const std::vector<std::uint8_t>& take = midi.MidiTake;
        for (std::size_t i = 0; i + 1 < take.size(); ++i)
            takeNotes += take[i] == 0x90 && take[i + 1] == 52 ? 1 : 0;
        QCOMPARE(takeNotes, 1);
        // Two keys in turn with the stamps of real presses are two notes.
        log->clear();
        send(QEvent::KeyPress, 13000);
        send(QEvent::KeyRelease, 13100);
        send(QEvent::KeyPress, 13200);
        send(QEvent::KeyRelease, 13300);
        QTRY_COMPARE(notesOn().size(), std::size_t(2));
    }

    // The main window's note keys, held the same way in write mode: one note sounds and one is
    // written; the cursor moves on once.
    void mainWindowNoteKeyRepeatedTheXWayWritesOnce() {
        ScriptedPrompts mainPrompts;
        WaveSlots waveSlots(*engine, mainPrompts);
        FakeMidiDevices devices;
        devices.names = {"Port A"};
        devices.log = log;
        FrmStepLoom main(*engine, waveSlots, devices, mainPrompts);
        main.selectMidiDevice(1);
        main.show();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        engine->vars.WriteSynth.store(true);
        QWidget* target = main.focusWidget() ? main.focusWidget() : &main;
        const int step = main.editor().cursorStep();
        log->clear();
        const auto send = [&](QEvent::Type type, ulong stamp) {
            QKeyEvent e(type, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"));
            e.setTimestamp(stamp);
            QApplication::sendEvent(target, &e);
        };
        send(QEvent::KeyPress, 20000);
        for (ulong t = 20500; t < 22000; t += 40) {
            send(QEvent::KeyRelease, t);
            send(QEvent::KeyPress, t);
        }
        int ons = 0, offs = 0;
        for (const auto& e : log->snapshot()) {
            ons += (e.word & 0xF0) == 0x90 && ((e.word >> 16) & 0x7F) != 0 ? 1 : 0;
            offs += (e.word & 0xF0) == 0x80 ? 1 : 0;
        }
        QCOMPARE(ons, 1);
        QCOMPARE(offs, 0);
        QCOMPARE(main.editor().cursorStep(), step + 1);
        send(QEvent::KeyRelease, 22000);
        QTRY_VERIFY((log->snapshot().back().word & 0xF0) == 0x80);
        main.close();
    }

    // Closing the window while the robot plays ends its notes: the output is reset.
    // "?" opens the keyboard shortcut sheet at the piano window's keys (not the about box).
    void questionMarkOpensTheShortcutSheetAtThePianoKeys() {
        w = open();
        QVERIFY(w);
        FrmKeyboardShortcuts sheet;
        QMenuBar noMenus;
        struct SheetHost final : PianoWindowHost {
            FrmKeyboardShortcuts* sheet = nullptr;
            QMenuBar* bar = nullptr;
            int abouts = 0;
            void showKeyboardShortcuts() override {
                FillKeyboardShortcuts(*sheet, *bar);
                sheet->showSection(FrmKeyboardShortcuts::PianoWindow);
            }
            void showAbout() override { ++abouts; }
        } host;
        host.sheet = &sheet;
        host.bar = &noMenus;
        ScopedHost hosted(*w, host);
        QTest::mouseClick(control<QPushButton>(w, "btnAbout"), Qt::LeftButton);
        QTRY_VERIFY(sheet.isVisible());
        QCOMPARE(host.abouts, 0);
        QCOMPARE(sheet.currentSection(), FrmKeyboardShortcuts::PianoWindow);
        const QStringList lines = sheet.visibleLines();
        QVERIFY(lines.contains(QStringLiteral("Piano window\tShift+Enter\tRecording on or off")));
        QVERIFY(lines.contains(QStringLiteral("Piano window\tQ\tNote C (octave 2)")));
        // What the sheet says of Backspace is what the key does.
        const bool drums = w->keyboard().controls().drums;
        key(Qt::Key_Backspace);
        QCOMPARE(w->keyboard().controls().drums, !drums);
    }

    void closingSilencesTheRobot() {
        writeBytes(QDir(dir->path()).filePath(QStringLiteral("robot1.sng")),
                   QByteArray("Q\0|\x7F\xFF", 5));
        w = open();
        QVERIFY(w);
        w->tmrTime.stop();
        key(Qt::Key_Space);
        QVERIFY(control<QCheckBox>(w, "chkPlayBeats")->isChecked());
        w->recorder().tick();
        QCOMPARE(words().back() & 0xFFFF, Word(0x9C, 48) & 0xFFFF);
        log->clear();
        w->close();
        QVERIFY(!words().empty());
        QCOMPARE(words().front(), 0xFFFFFFFFu);
    }

    // A song file without time marks (1 MiB of key entries) replays without holding the window
    // up: each tick plays a bounded run, so the event loop goes on answering well within 100 ms
    // and Esc stops the replay.
    void marklessSongKeepsTheWindowAnswering() {
        const QString path = QDir(dir->path()).filePath(QStringLiteral("markless.sng"));
        QByteArray text;
        while (text.size() < MaxSongFileBytes)
            text += QByteArray("Q\0W\0", 4);
        writeBytes(path, text);
        auto* p = new formPlay(*engine, *store, speakers, midi, prompts, dir->path());
        w = p;
        p->SongFilename = path;
        p->show();
        p->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p));
        QVERIFY(control<QPushButton>(p, "btnPlay")->isChecked());
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0, longest = 0;
        QTimer probe;
        probe.setInterval(5);
        connect(&probe, &QTimer::timeout, this, [&] {
            longest = std::max(longest, clock.elapsed() - last);
            last = clock.elapsed();
        });
        probe.start();
        QTest::qWait(300);
        probe.stop();
        QVERIFY2(longest < 100, qPrintable(QStringLiteral("%1 ms").arg(longest)));
        QVERIFY(!notesOn().empty());
        key(Qt::Key_Escape);
        QVERIFY(!control<QPushButton>(p, "btnPlay")->isChecked());
        log->clear();
        QTest::qWait(50);
        QVERIFY(notesOn().empty());
    }

    // The media panel in its place: Esc stops a running capture (the window's Stop Wave) as
    // well as the replays, and the close lets the input device go.
    void mediaPanelStopsWithEscAndClose() {
        w = open();
        QVERIFY(w);
        auto stream = std::make_unique<test::FakeAudioInputStream>();
        test::FakeAudioInputStream* mic = stream.get();
        auto* panel = new MediaPanel(nullptr, prompts, std::string(), std::move(stream), [this] {
            return control<QScrollBar>(w, "hsDxVolume")->value();
        });
        w->setMediaPanel(panel);
        QCOMPARE(panel->parentWidget(), static_cast<QWidget*>(control<QFrame>(w, "frmAdvanced")));
        QCOMPARE(panel->geometry(), control<QWidget>(w, "mediaPanelSpot")->geometry());
        QTest::mouseClick(control<MediaButton>(panel, "btnWaveRec"), Qt::LeftButton);
        QVERIFY(panel->capture().isRecording());
        QVERIFY(mic->running);
        w->activateWindow();
        key(Qt::Key_Escape);
        QVERIFY(!panel->capture().isRecording());
        QVERIFY(control<MediaButton>(panel, "btnPlayWave")->isEnabled());
        QVERIFY(mic->opened);
        w->close();
        QVERIFY(!mic->opened);
    }

    // A .sng opened in the main window (its Open, or handed over by a later start) reaches the
    // piano window, which replays it; a song named before the piano window exists waits for it.
    void songFileFromTheMainWindow() {
        ScriptedPrompts mainPrompts;
        WaveSlots waveSlots(*engine, mainPrompts);
        FakeMidiDevices devices;
        FrmStepLoom main(*engine, waveSlots, devices, mainPrompts);
        ProjectIdentity identity;
        ProjectFile file(*engine, waveSlots, identity);
        AppLifeCycle life(*engine, waveSlots, mainPrompts, file, identity);
        FileCommands commands(main, *engine, mainPrompts, file, identity, life);
        PianoSongRoute route(commands);
        TestMainWindowHost host;
        ScopedHost hosted(main, host);
        host.makePiano = [&]() -> QWidget* {
            auto* p =
                new formPlay(*engine, *store, speakers, midi, mainPrompts, dir->path(), &main);
            route.attach(p);
            return p;
        };
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        const QString tune = QDir(dir->path()).filePath(QStringLiteral("tune.sng"));
        writeBytes(tune, QByteArray("Q\0|\0\x64", 5));
        mainPrompts.fileAnswers.push_back({tune.toStdString(), "tune.sng", true, 0});
        QVERIFY(commands.Open());
        w = qobject_cast<formPlay*>(main.pianoWindow.data());
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QCOMPARE(w->recorder().player(SongKind).text, QByteArray("Q\0|\0\x64", 5));
        QVERIFY(control<QPushButton>(w, "btnPlay")->isChecked());
        QCOMPARE(control<QComboBox>(w, "cmbSong")->currentText(), QStringLiteral("tune"));
        QVERIFY(w->SongFilename.isEmpty());

        // Handed over while the window shows: the same window takes it.
        const QString other = QDir(dir->path()).filePath(QStringLiteral("other.sng"));
        writeBytes(other, QByteArray("W\x05", 2));
        QVERIFY(commands.OpenPath(other));
        QCOMPARE(main.pianoWindow.data(), static_cast<QWidget*>(w.data()));
        QVERIFY(w->isVisible());
        QCOMPARE(w->recorder().player(SongKind).text, QByteArray("W\x05", 2));
        QCOMPARE(control<QComboBox>(w, "cmbSong")->currentText(), QStringLiteral("other"));

        // The command line's song: kept until the piano window is made.
        w->close();
        QTRY_VERIFY(main.pianoWindow.isNull());
        route.request(tune);
        QCOMPARE(route.waiting(), tune);
        control<QAction>(&main, "mnuPiano")->trigger();
        w = qobject_cast<formPlay*>(main.pianoWindow.data());
        QVERIFY(w);
        QCOMPARE(w->recorder().player(SongKind).text, QByteArray("Q\0|\0\x64", 5));
        QVERIFY(route.waiting().isEmpty());
        main.close();
    }

    // The main window's piano toggle makes, shows, hides and loses the window; minimised, the
    // piano plays the keys typed into the main window and "Disable" is checked.
    void mainWindowToggleAndMinimise() {
        ScriptedPrompts prompts;
        WaveSlots waveSlots(*engine, prompts);
        FakeMidiDevices devices;
        devices.names = {"Port A"};
        devices.log = log;
        // Declared before the main window: the piano window it owns asks it to the end.
        TestPianoWindowHost pianoHost;
        FrmStepLoom main(*engine, waveSlots, devices, prompts);
        pianoHost.disableLock = [&main](bool on) { main.setLocked(on); };
        main.selectMidiDevice(1);
        TestMainWindowHost host;
        ScopedHost hosted(main, host);
        host.makePiano = [&]() -> QWidget* {
            auto* p = new formPlay(*engine, *store, speakers, midi, prompts, dir->path(), &main);
            p->setHost(&pianoHost);
            return p;
        };
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        QTest::mouseClick(control<QPushButton>(&main, "chkTonnika"), Qt::LeftButton);
        w = qobject_cast<formPlay*>(main.pianoWindow.data());
        QVERIFY(w);
        QVERIFY(w->isVisible());
        QVERIFY(control<QPushButton>(&main, "chkTonnika")->isChecked());
        QVERIFY(control<QAction>(&main, "mnuPiano")->isChecked());
        QVERIFY(engine->vars.PianoOpen.load());
        control<QAction>(&main, "mnuPiano")->trigger(); // hides it
        QVERIFY(!w->isVisible());
        QVERIFY(!control<QPushButton>(&main, "chkTonnika")->isChecked());
        QVERIFY(!engine->vars.PianoOpen.load());
        QTest::mouseClick(control<QPushButton>(&main, "chkTonnika"), Qt::LeftButton);
        QCOMPARE(main.pianoWindow.data(), static_cast<QWidget*>(w.data())); // the same window
        QVERIFY(w->isVisible());

        // Minimised: the main window's keys play the piano.
        w->showMinimized();
        QTRY_VERIFY(control<QCheckBox>(&main, "chkLock")->isChecked());
        QCOMPARE(w->hWndActive, static_cast<QWidget*>(&main));
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        log->clear();
        QTest::keyPress(main.windowHandle(), Qt::Key_Q, Qt::ShiftModifier);
        QTest::keyRelease(main.windowHandle(), Qt::Key_Q, Qt::ShiftModifier);
        int pianoNotes = 0; // once: the main window's widgets pass the key on, not the piano
        for (const auto& e : log->snapshot())
            pianoNotes += e.word == Word(0x9B, 36, 100) ? 1 : 0;
        QCOMPARE(pianoNotes, 1);
        w->showNormal();
        QTRY_VERIFY(!control<QCheckBox>(&main, "chkLock")->isChecked());
        QCOMPARE(w->hWndActive, static_cast<QWidget*>(w.data()));
        // Restored, the piano no longer plays what is typed into the main window.
        main.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        log->clear();
        QTest::keyPress(main.windowHandle(), Qt::Key_W);
        QTest::keyRelease(main.windowHandle(), Qt::Key_W);
        for (const auto& e : log->snapshot())
            QVERIFY((e.word & 0xFF) != 0x9B);

        // The close box: the window goes, the toggle is cleared.
        w->close();
        QTRY_VERIFY(main.pianoWindow.isNull());
        QVERIFY(!control<QPushButton>(&main, "chkTonnika")->isChecked());
        QVERIFY(!control<QAction>(&main, "mnuPiano")->isChecked());
        QVERIFY(!engine->vars.PianoOpen.load());
        QTest::mouseClick(control<QPushButton>(&main, "chkTonnika"),
                          Qt::LeftButton); // a new window
        QVERIFY(qobject_cast<formPlay*>(main.pianoWindow.data()));
        w = qobject_cast<formPlay*>(main.pianoWindow.data());
        main.close();
    }
};

QTEST_MAIN(formPlayTest)
#include "formPlayTest.moc"
