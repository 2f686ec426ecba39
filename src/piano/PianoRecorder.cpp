#include "piano/PianoRecorder.h"

#include "engine/ProductName.h"
#include "files/FileDialogKind.h"
#include "files/ShowFileDialog.h"
#include "piano/PianoKeyboard.h"
#include "song/ModMIDI.h"
#include "system/MidiWord.h"
#include "system/Prompts.h"
#include "system/ThreadRole.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace steploom {

namespace {

// Rounds to the nearest whole number, ties to even.
qint64 Round(double x) {
    return static_cast<qint64>(std::nearbyint(x));
}

int ByteAt(const SongText& t, qsizetype position) { // 1-based; -1 past either end
    if (position < 1 || position > t.size()) return -1;
    return static_cast<unsigned char>(t[position - 1]);
}

// Where Delete cuts a recording text (0-based), or -1 to keep it. A text ending in key entries
// loses its last group with the time mark before it; a first group has no mark and stays, as a
// single first note always did. A text ending in a mark (a clicked key's entry is followed by
// its mark) loses that entry and mark. Entries are two characters and marks three.
qsizetype DeleteCut(const SongText& t) {
    qsizetype lastMark = -1;
    bool endsInMark = false;
    for (qsizetype i = 0; i < t.size();) {
        endsInMark = t[i] == TimeMarkChar;
        if (endsInMark) {
            lastMark = i;
            i += 3;
        } else {
            i += 2;
        }
    }
    if (endsInMark) return t.size() > 4 ? t.size() - 5 : -1;
    return lastMark;
}

bool IsNoteStatus(std::uint8_t b) {
    return b == 0x80 || b == 0x89 || b == 0x90 || b == 0x99;
}

} // namespace

PianoRecorder::PianoRecorder(PianoKeyboard& p, ModMIDI& m, Prompts& pr, const QString& appFolder)
    : piano(p), midi(m), prompts(pr), folder(appFolder) {
    for (int i = 0; i < SlotCount; ++i)
        items << QStringLiteral("Song %1").arg(i + 1);
    piano.setRecordingHooks(this);
}

PianoRecorder::~PianoRecorder() {
    piano.setRecordingHooks(nullptr);
}

QStringList PianoRecorder::robotItems() {
    QStringList out;
    for (int i = 0; i < SlotCount; ++i)
        out << QStringLiteral("Melody %1").arg(i + 1);
    return out;
}

int PianoRecorder::songSlot() const {
    return piano.controls().songSlot;
}

int PianoRecorder::robotSlot() const {
    return piano.controls().robotSlot;
}

int PianoRecorder::ClockStep() const {
    // The clocks run while any recording or replay runs. (Each switch sets this by itself
    // otherwise, so the robot going off would freeze a song replay that still runs.)
    return rec || play || robotPlay || robotRec ? ClockTick : 0;
}

void PianoRecorder::syncPiano() {
    piano.setRecording(rec || robotRec);
    piano.setReplaying(play);
}

// --- Start and close ----------------------------------------------------------------------

void PianoRecorder::start() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    const int storedSong = songSlot(), storedRobot = robotSlot();
    piano.setSongSlot(0);
    song.text = LoadSlot(SongKind);
    if (storedSong != 0) selectSongSlot(storedSong);
    piano.setRobotSlot(0);
    robot.text = LoadSlot(RobotKind);
    if (storedRobot != 0) selectRobotSlot(storedRobot);
    midi.ResetMidiTrack();
    notify();
}

void PianoRecorder::openSongFile(const QString& path) {
    song.text = ReadSongFile(OpenDialogKind, path);
    notify();
}

void PianoRecorder::saveSlotsAtClose() {
    SaveSlot(SongKind);
    SaveSlot(RobotKind);
}

// --- Switches -------------------------------------------------------------------------------

void PianoRecorder::setRec(bool on) {
    if (rec == on) return;
    rec = on;
    syncPiano();
    if (on) {
        canSave = true;
        tickDivisor = 5.0;
        if (inSongMode()) {
            const int tempo = songTempo ? songTempo() : 125;
            tickDivisor = std::max(1, tempo / 25);
            if (playSong) playSong();
            giveFocusBack();
        }
        setRobotRec(false);
        setRobotPlay(false);
        setPlay(false); // a running replay's reset switches this recording off again
        zeroClocks();
        text.clear();
        groupStartMs = 0;
        midi.ResetMidiTrack();
    } else {
        canSave = true;
        if (songClock < ClockTick || text.isEmpty()) {
            notify();
            return; // nothing stored; the next start clears the buffer
        }
        if (inSongMode()) {
            if (stopSong) stopSong();
            giveFocusBack();
        }
        song.modified = true;
        const qint64 divisor = std::max<qint64>(1, Round(tickDivisor));
        midi.append(ModMIDI::EncodeNoteOff(std::min<qint64>(127, Round(songClock) / divisor),
                                           midi.LastMidiNote, 0, 0));
        song.text = text + TimeMark();
        text.clear();
    }
    notify();
}

void PianoRecorder::setPlay(bool on) {
    if (play == on) return;
    play = on;
    syncPiano();
    ResetPlayer(SongKind);
    if (!on) piano.ReleaseLitKeys();
    notify();
}

void PianoRecorder::setRobotPlay(bool on) {
    if (robotPlay == on) return;
    robotPlay = on;
    ResetPlayer(RobotKind);
    if (!on) piano.ReleaseLitKeys();
    notify();
}

void PianoRecorder::setRobotRec(bool on) {
    if (robotRec == on) return;
    robotRec = on;
    syncPiano();
    if (on) {
        setRobotPlay(false); // its reset switches this recording off again
        setRec(false);
        setPlay(false);
        zeroClocks();
        text.clear();
        groupStartMs = 0;
    } else if (songClock >= ClockTick && !text.isEmpty()) {
        robot.modified = true;
        robot.text = text + TimeMark();
        text.clear();
    }
    notify();
}

// --- Commands -------------------------------------------------------------------------------

void PianoRecorder::spaceKey() {
    if (rec)
        setRec(false);
    else
        setRobotPlay(!robotPlay);
}

void PianoRecorder::ctrlKey() {
    StepPlayer(SongKind);
    song.elapsed = song.wait;
}

void PianoRecorder::deleteLastNote() {
    if (!recordingRuns()) return;
    if (!midi.MidiTake.empty() || text.size() > 4) {
        piano.SendNote(144, 12, 93, 120, 40);
        piano.SendNote(128, 12, 93, 0, 40);
    }
    cutTake();
    // The whole last group goes: a chord is deleted as it was played.
    const qsizetype cut = DeleteCut(text);
    if (cut >= 0) text.truncate(cut);
    groupStartMs = 0;
    zeroClocks();
}

void PianoRecorder::cutTake() {
    // Walks the take's events from its end back to its second byte. A program change at delta
    // 0 ends the walk: the take keeps what lies before it. Note events (80, 89, 90, 99) are
    // passed over the first time; at the second one the take keeps everything up to that
    // event's end. A walk that finds neither empties the take. Events are found by reading the
    // take from its start, so a delta byte that happens to equal a status value (a pause of
    // about 6, 10 or 16 seconds) is never taken for one.
    MidiTrackBytes& take = midi.MidiTake;
    struct Event {
        std::size_t start, status, end; // 0-based; end one past the event's last byte
    };
    std::vector<Event> events;
    std::size_t pos = 0;
    while (pos < take.size()) {
        const std::size_t start = pos;
        while (pos < take.size() && (take[pos] & 0x80) != 0)
            ++pos; // delta bytes
        if (pos >= take.size()) break;
        ++pos;
        if (pos >= take.size()) break;
        const std::size_t status = pos;
        const std::uint8_t s = take[pos++];
        std::size_t length = 2;
        if (s == 0xFF) { // a meta event (the end of track of a saved .mid)
            if (pos >= take.size()) break;
            ++pos;
            std::size_t metaLength = 0;
            while (pos < take.size() && (take[pos] & 0x80) != 0)
                metaLength = (metaLength << 7) | (take[pos++] & 0x7F);
            if (pos >= take.size()) break;
            metaLength = (metaLength << 7) | take[pos++];
            length = metaLength;
        } else {
            length = MidiWord::channelDataLength(s);
        }
        if (length > take.size() - pos) break;
        pos += length;
        events.push_back({start, status, pos});
    }
    std::size_t keep = 0;
    int notesPassed = 0;
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        const std::uint8_t s = take[it->status];
        if (s == 0xC0 && it->start >= 1 && it->status == it->start + 1 && take[it->start] == 0) {
            keep = it->start;
            break;
        }
        if (IsNoteStatus(s) && ++notesPassed == 2) {
            keep = it->end;
            break;
        }
    }
    if (keep < 3) keep = 0;
    take.resize(std::min(keep, take.size()));
}

void PianoRecorder::Clear() {
    text.clear();
    midi.ResetMidiTrack();
    piano.resetOutput();
    StopAll();
}

void PianoRecorder::StopAll() {
    setRobotPlay(false);
    setRobotRec(false);
    setPlay(false);
    setRec(false);
    for (ReplayState* s : {&song, &robot}) {
        s->position = 0;
        s->wait = 0;
        s->elapsed = 0;
    }
    notify();
}

void PianoRecorder::saveSong() {
    if (!canSave) return;
    setRec(false);
    setPlay(false);
    if (inSongMode()) {
        if (exportSongMidi) exportSongMidi();
        return;
    }
    const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::SavePianoSong);
    if (!r.ok) return;
    const QString path = QString::fromStdString(r.path);
    if (path.endsWith(QLatin1String(".mid"), Qt::CaseInsensitive)) {
        if (midi.MidiTake.empty()) {
            prompts.message(NothingRecordedText, ProductName, PromptIcon::Information);
        } else {
            // A tempo label of 0 would give a division of 0 ticks a quarter, which no MIDI
            // program can play: one tick is the least.
            const int division = std::max(1, static_cast<int>(std::floor(TempoFactor() * 80)));
            // A tempo event at the start makes a tick last what it lasted in the recording
            // (the tick divisor's milliseconds); without one a player assumes 120 beats a
            // minute. It goes into the file only: the take stays as it was recorded.
            const qint64 tickMs = std::max<qint64>(1, Round(tickDivisor));
            const auto perQuarter =
                static_cast<std::uint32_t>(std::min<qint64>(0xFFFFFF, division * tickMs * 1000));
            const std::array<std::uint8_t, 7> tempoEvent = {
                0x00,
                0xFF,
                0x51,
                0x03,
                static_cast<std::uint8_t>(perQuarter >> 16),
                static_cast<std::uint8_t>(perQuarter >> 8),
                static_cast<std::uint8_t>(perQuarter)};
            MidiTrackBytes& take = midi.MidiTake;
            take.insert(take.begin(), tempoEvent.begin(), tempoEvent.end());
            midi.FinishMidiFile(division);
            midi.WriteMidiFile(path.toStdString(), {});
            take.erase(take.begin(), take.begin() + tempoEvent.size());
        }
    } else {
        WriteSongText(path, song.text);
    }
    items[songSlot()] = SongItemText(path);
    song.modified = false;
    notify();
}

void PianoRecorder::openSong() {
    setRec(false);
    setPlay(false);
    SaveSlot(SongKind);
    song.text = LoadSlot(OpenDialogKind);
    notify();
}

// --- Clock and players --------------------------------------------------------------------

void PianoRecorder::tick() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (play) StepPlayer(SongKind);
    if (robotPlay) StepPlayer(RobotKind);
    const int step = ClockStep();
    songClock += step;
    midiClock += step;
}

void PianoRecorder::StepPlayer(int kind) {
    ReplayState& s = player(kind);
    const int volume =
        kind == SongKind ? -1 : std::max(RobotMinVelocity, piano.controls().volume - 20);
    if (TempoFactor() * s.wait > static_cast<double>(s.elapsed)) {
        s.elapsed = Round(songClock);
        return;
    }
    piano.ReleaseLitKeys();
    zeroClocks();
    s.elapsed = 0;
    const qsizetype length = s.text.size();
    ++s.position;
    int entries = 0;
    while (s.position <= length) {
        const int c = ByteAt(s.text, s.position);
        if (c == TimeMarkChar) {
            // A mark cut short at the end of a file: its missing bytes count as 0.
            s.wait = std::max(0, ByteAt(s.text, s.position + 1)) * 256 +
                     std::max(0, ByteAt(s.text, s.position + 2));
            s.position += 2;
            break;
        }
        if (entries++ == MaxEntriesPerStep) {
            // The rest of this run plays at the next tick, with no wait before it.
            s.wait = 0;
            --s.position;
            return;
        }
        const int instrument = ByteAt(s.text, s.position + 1);
        if (instrument >= 0) { // a key entry cut short at the end plays nothing
            const auto [character, mode] = ReplayKeyOf(c);
            int channel = kind;
            piano.PressKey(character, mode, 0, instrument, kind == SongKind, volume, true, channel);
        }
        s.position += 2;
    }
    if (s.position < length) return;
    s.position = 0; // the next step starts the text again
}

void PianoRecorder::ResetPlayer(int kind) {
    setRobotRec(false);
    setRec(false);
    ReplayState& s = player(kind);
    s.elapsed = 0;
    s.position = 0;
    s.wait = 0;
}

// --- Slots --------------------------------------------------------------------------------

SongText PianoRecorder::LoadSlot(int kind) {
    if (kind == OpenDialogKind) {
        const FileDialogResult r = ShowFileDialog(prompts, FileDialogKind::OpenPianoSong);
        if (!r.ok) return song.text;
        return ReadSongFile(OpenDialogKind, QString::fromStdString(r.path));
    }
    const int index = kind == RobotKind ? robotSlot() : songSlot();
    SongText t = ReadSongFile(kind, SlotFileName(kind, index));
    player(kind).slot = index;
    return t;
}

SongText PianoRecorder::ReadSongFile(int kind, const QString& path) {
    SongText t = ReadSongText(path);
    if (t.isEmpty()) return {};
    if (kind != RobotKind) {
        items[songSlot()] = SongItemText(path);
        notify();
    }
    if (kind == OpenDialogKind) setPlay(true);
    return t;
}

void PianoRecorder::SaveSlot(int kind) {
    ReplayState& s = player(kind);
    if (!s.modified || s.text.isEmpty()) {
        s.modified = false;
        return;
    }
    const QString path = SlotFileName(kind, s.slot);
    // The item of the slot written takes its file's name (a failed write is skipped silently).
    if (WriteSongText(path, s.text) && kind == SongKind && s.slot >= 0 && s.slot < SlotCount)
        items[s.slot] = SongItemText(path);
    s.modified = false;
    notify();
}

bool PianoRecorder::selectSongSlot(int index) {
    if (index < 0 || index >= SlotCount) return false;
    setPlay(false);
    setRec(false);
    SaveSlot(SongKind);
    piano.setSongSlot(index);
    song.text = LoadSlot(SongKind);
    notify();
    return true;
}

bool PianoRecorder::selectRobotSlot(int index) {
    if (index < 0 || index >= SlotCount) return false;
    setRobotPlay(false);
    SaveSlot(RobotKind);
    piano.setRobotSlot(index);
    robot.text = LoadSlot(RobotKind);
    notify();
    return true;
}

// --- Tempo --------------------------------------------------------------------------------

bool PianoRecorder::setTempoBar(int value) {
    if (value < 0 || value > TempoBarMax) return false;
    if (bar != value) {
        bar = value;
        notify();
    }
    return true;
}

// --- What the keyboard tells ----------------------------------------------------------------

int PianoRecorder::recordingInstrument(bool altHeld, bool byMouse) const {
    const PianoControls& c = piano.controls();
    // A click takes the alternate instrument unless Alt is held, for both recordings; a typed
    // key takes the instrument box in the song recording and the alternate one in the robot's
    // (Alt swaps them).
    const bool main = byMouse || !rec ? altHeld : !altHeld;
    return main ? c.instrument : c.altInstrument;
}

SongText PianoRecorder::TimeMark() {
    if (songClock > MaxTimeMark) songClock = midiClock = MaxTimeMark;
    return TimeMarkText(static_cast<int>(Round(songClock)));
}

void PianoRecorder::keyRecorded(int typedCharacter, int instrument, quint64 pressMs) {
    // Shift+\ types the pause marker "|": it is stored as a character of its own that replays
    // as that key.
    if (typedCharacter == TimeMarkChar) typedCharacter = ShiftBackslashChar;
    SongText entry;
    entry.append(static_cast<char>(typedCharacter & 0xFF));
    entry.append(static_cast<char>(instrument & 0xFF));
    const bool together = pressMs != 0 && groupStartMs != 0 && !text.isEmpty() &&
                          pressMs >= groupStartMs && pressMs - groupStartMs <= GroupWindowMs;
    if (together) {
        text += entry; // pressed with the group's first key: one chord
    } else {
        text = text.isEmpty() ? entry : text + TimeMark() + entry;
        groupStartMs = pressMs;
    }
    zeroClocks();
}

void PianoRecorder::mouseKeyRecorded(int character, int instrument) {
    // The mark follows the clicked key's entry; the next key starts a group of its own.
    groupStartMs = 0;
    text.append(static_cast<char>(character & 0xFF));
    text.append(static_cast<char>(instrument & 0xFF));
    text += TimeMark();
    zeroClocks();
}

void PianoRecorder::notePlayed(int note, int velocity, int program, bool noKeyDown) {
    if (!rec) return;
    const qint64 divisor = std::max<qint64>(1, Round(tickDivisor));
    const qint64 clockTicks = Round(midiClock) / divisor;
    if (piano.DrumMode()) {
        // The drum hit is sent as note-on and note-off at once: the note-on takes the time
        // since the last event, so the hit lands where it was played.
        const int drum = piano.DrumIndex() + 34;
        midi.append(midi.EncodeNoteOn(clockTicks, drum, velocity, PianoKeyboard::DrumChannel));
        midi.append(ModMIDI::EncodeNoteOff(0, drum, velocity, PianoKeyboard::DrumChannel));
        midiClock = 0;
        return;
    }
    if (midi.MidiTake.empty() || program != midi.LastMidiProgram)
        midi.append(midi.EncodeProgramChange(program, 0));
    const qint64 delta = piano.chordNoteFlag() ? 0 : clockTicks;
    const qint64 chordTicks = piano.controls().chord != 0 ? Round(piano.ChordDelay() * 100.0) : 0;
    if (velocity > 0) {
        midi.append(midi.EncodeNoteOn(delta + chordTicks, note, velocity, 0));
    } else if (noKeyDown) {
        midi.append(ModMIDI::EncodeNoteOff(delta + chordTicks, note, 0, 0));
        midiClock = 0;
    } else {
        midi.append(ModMIDI::EncodeNoteOff(chordTicks, note, 0, 0));
    }
}

} // namespace steploom
