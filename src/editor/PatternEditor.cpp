/*
 * Applies the main window's pattern edits to the engine's store and mixer. Every grid address is
 * PatternStartRow plus a step, so edits land in the displayed pattern, and each edit that changes
 * cells calls markModified. The synth cursor (curTrack, curStep) picks one SynthCell, and noteLen
 * mirrors that cell's length times 100: moving the cursor reads the length in, and setNoteLength
 * writes it back. Solo keeps its own armed table beside the mixer's mute flags, and rng feeds
 * Random. The static helpers build the pop-up lists and turn list indexes and label drags into
 * values.
 */
#include "editor/PatternEditor.h"

#include "editor/PianoRoll.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace steploom {

namespace {
// The chance that Random sets each step: about 5 of 16 steps on average.
constexpr float RandomDensity = 0.3f;

MuteKind kindOf(TrackSection s) {
    switch (s) {
    case TrackSection::Kit:
        return MuteKind::Kit;
    case TrackSection::Synth:
        return MuteKind::Synth;
    case TrackSection::Wave:
        break;
    }
    return MuteKind::Wave;
}

bool validTrack(int t) {
    return t >= 0 && t < Tracks;
}
bool validStep(int s) {
    return s >= 0 && s < StepsPerPattern;
}

// Lengths offered by the length list, in steps times 100: 50 is half a step, and 1595 equals
// NoteLengthMax.
constexpr int NoteLengths[] = {50, 100, 150, 200, 250, 300, 400, 500, 600, 800, 1200, 1595};
constexpr int NoteLengthCount = sizeof NoteLengths / sizeof NoteLengths[0];
} // namespace

PatternEditor::PatternEditor(Engine& engine) : e(engine) {}

bool PatternEditor::toggleKitCell(int step, int track) {
    if (!validStep(step) || !validTrack(track)) return false;
    KitCell* c = e.store.kit(e.vars.PatternStartRow.load() + step, track);
    // A null cell leaves the grid unchanged and returns false.
    if (!c) return false;
    const bool set = !IsSet(*c);
    // A new kit cell takes the track's current instrument and volume from the mixer.
    if (set)
        MakeKitCell(*c, e.mixer.kitInstrument(track), e.mixer.kitVolume(track));
    else
        ClearKitCell(*c);
    e.markModified();
    return set;
}

bool PatternEditor::toggleWaveCell(int step, int track) {
    if (!validStep(step) || !validTrack(track)) return false;
    WaveCell* c = e.store.wave(e.vars.PatternStartRow.load() + step, track);
    if (!c) return false;
    const bool set = !IsSet(*c);
    // A wave cell is a single word: -1 marks a trigger and 0 an empty step.
    storeWord<WaveCell>(*c, set ? -1 : 0);
    e.markModified();
    return set;
}

void PatternEditor::runTrackCommand(TrackSection section, int t, TrackCommand command,
                                    bool hasSample) {
    if (!validTrack(t)) return;
    switch (command) {
    case TrackCommand::Solo:
        solo(section, t);
        return;
    case TrackCommand::SwitchLeft:
        rotateTrack(section, t, false);
        return;
    case TrackCommand::SwitchRight:
        rotateTrack(section, t, true);
        return;
    case TrackCommand::OpenMenu:
        // OpenMenu leaves both the grid and the modified flag alone.
        return;
    case TrackCommand::Clear:
    case TrackCommand::Alternate:
    case TrackCommand::Random:
        break;
    }
    // Clear, Alternate and Random all start by clearing the whole track. anySet records whether
    // the track held anything, which decides what Alternate does.
    const int start = e.vars.PatternStartRow.load();
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    bool anySet = false;
    switch (section) {
    case TrackSection::Kit: {
        for (int s = 0; s < StepsPerPattern; ++s) {
            KitCell& c = e.store.KitCells[start + s][t];
            anySet = anySet || IsSet(c);
            ClearKitCell(c);
        }
        const int inst = e.mixer.kitInstrument(t), vol = e.mixer.kitVolume(t);
        for (int s = 0; s < StepsPerPattern; ++s) {
            KitCell& c = e.store.KitCells[start + s][t];
            if (command == TrackCommand::Random && uniform(rng) < RandomDensity)
                MakeKitCell(c, inst, vol);
            // Alternate acts as a toggle: on an empty track it sets steps 0, 2, 4 and so on, and
            // on a track that had any cell set it leaves the track cleared.
            if (command == TrackCommand::Alternate && !anySet && s % 2 == 0)
                MakeKitCell(c, inst, vol);
        }
        break;
    }
    case TrackSection::Synth:
        // Synth tracks offer Clear only; the lengths stay.
        for (int s = 0; s < StepsPerPattern; ++s)
            ClearSynthCell(e.store.SynthCells[start + s][t]);
        break;
    case TrackSection::Wave:
        for (int s = 0; s < StepsPerPattern; ++s) {
            WaveCell& c = e.store.WaveTriggers[start + s][t];
            anySet = anySet || IsSet(c);
            storeWord<WaveCell>(c, 0);
        }
        // Without a sample, Alternate and Random end after the clear: the track stays empty but is
        // still marked modified.
        if (!hasSample) break;
        for (int s = 0; s < StepsPerPattern; ++s) {
            WaveCell& c = e.store.WaveTriggers[start + s][t];
            if (command == TrackCommand::Random && uniform(rng) < RandomDensity)
                storeWord<WaveCell>(c, -1);
            if (command == TrackCommand::Alternate && !anySet && s % 2 == 0)
                storeWord<WaveCell>(c, -1);
        }
        break;
    }
    // A cleared or refilled track is an edit like any other: the save question must see it.
    e.markModified();
}

// Rotates the 16 cells of one track by one step with wrap-around. Right moves step s to s+1 and
// step 15 to 0, and left does the reverse; for example, a trigger on step 15 lands on step 0 after
// a right rotation.
void PatternEditor::rotateTrack(TrackSection section, int t, bool right) {
    if (!validTrack(t)) return;
    const int start = e.vars.PatternStartRow.load();
    // cellAt maps a step to its cell and copy moves one cell's words. kept saves the cell that is
    // overwritten first, so the wrap can put it back at the far end.
    auto rotate = [&](auto cellAt, auto copy) {
        if (right) {
            auto kept = *cellAt(15);
            for (int s = 15; s >= 1; --s)
                copy(*cellAt(s), *cellAt(s - 1));
            copy(*cellAt(0), kept);
        } else {
            auto kept = *cellAt(0);
            for (int s = 0; s <= 14; ++s)
                copy(*cellAt(s), *cellAt(s + 1));
            copy(*cellAt(15), kept);
        }
    };
    switch (section) {
    case TrackSection::Kit:
        rotate([&](int s) { return &e.store.KitCells[start + s][t]; },
               [](KitCell& to, const KitCell& from) {
                   // Each copy reads every source word into a local value before storing any of
                   // them.
                   const KitCell v{loadWord(from.noteOn), loadWord(from.noteOff)};
                   StoreCellWords(to, v.noteOn, v.noteOff);
               });
        break;
    case TrackSection::Synth:
        rotate([&](int s) { return &e.store.SynthCells[start + s][t]; },
               [](SynthCell& to, const SynthCell& from) {
                   const SynthCell v{loadWord(from.noteOn), loadWord(from.noteOff),
                                     loadWord(from.length)};
                   StoreCellWords(to, v.noteOn, v.noteOff);
                   // Synth cells also carry a length, so a rotated note keeps its length.
                   storeWord(to.length, v.length);
               });
        break;
    case TrackSection::Wave:
        rotate([&](int s) { return &e.store.WaveTriggers[start + s][t]; },
               [](WaveCell& to, const WaveCell& from) { storeWord(to, loadWord(from)); });
        break;
    }
    e.markModified();
}

void PatternEditor::solo(TrackSection section, int t) {
    if (!validTrack(t)) return;
    // now is 1 only for an unmuted, armed track. A muted track gives m - 1 = 0 and so 0; an
    // unmuted one gives -1 & a = a.
    const int m = e.mixer.muted(kindOf(section), t) ? 1 : 0;
    const int a = armed[static_cast<int>(section)][t];
    const int now = std::abs((m - 1) & a);
    // Every track of all three sections gets the same mute state and is armed. Example: Solo on an
    // unmuted armed track mutes everything, then unmutes and disarms that track. Solo on it again
    // gives now 0, which unmutes everything and rearms all. Because armed starts at zero, the
    // first Solo on a new editor takes this second path.
    for (int i = 0; i < Tracks; ++i) {
        for (int s = 0; s < 3; ++s) {
            e.mixer.setMute(kindOf(static_cast<TrackSection>(s)), i, now != 0);
            armed[s][i] = 1;
        }
    }
    if (now == 1) {
        e.mixer.setMute(kindOf(section), t, false);
        armed[static_cast<int>(section)][t] = 0;
    }
}

int PatternEditor::soloArmed(TrackSection section, int t) const {
    return validTrack(t) ? armed[static_cast<int>(section)][t] : 0;
}

// State 0 opens the menu. Shift gives Clear on synth tracks and Random elsewhere, and Ctrl and Alt
// rotate left and right. Any other sum, such as 3 for Ctrl+Shift, does nothing.
std::optional<TrackCommand> PatternEditor::MuteRightAction(TrackSection section, int s) {
    switch (s) {
    case 0:
        return TrackCommand::OpenMenu;
    case 1:
        return section == TrackSection::Synth ? TrackCommand::Clear : TrackCommand::Random;
    case 2:
        return TrackCommand::SwitchLeft;
    case 4:
        return TrackCommand::SwitchRight;
    default:
        return std::nullopt;
    }
}

SynthCell* PatternEditor::cursorSynthCell() {
    return e.store.synth(e.vars.PatternStartRow.load() + curStep, curTrack);
}

void PatternEditor::copyCursorLength() {
    // The stored length is in steps, so 1.5 becomes 150. A length that rounds outside 1..1595 is
    // refused by setNoteLength, and noteLen stays as it was.
    if (const SynthCell* c = cursorSynthCell())
        setNoteLength(static_cast<int>(std::nearbyint(loadWord(c->length) * 100.0f)));
}

bool PatternEditor::setCursorTrack(int track) {
    if (!validTrack(track)) return false;
    // Re-selecting the current track sends no program change and does not reread the length.
    if (track == curTrack) return true;
    curTrack = track;
    copyCursorLength();
    e.sendMidi(ProgramChangeWord(track, e.mixer.synthProgram(track)));
    return true;
}

bool PatternEditor::setCursorStep(int step) {
    if (!validStep(step)) return false;
    if (step == curStep) return true;
    curStep = step;
    copyCursorLength();
    return true;
}

void PatternEditor::resetCursor() {
    curTrack = 0;
    curStep = 0;
    // Both lengths return to one step. setNoteLength writes 1.00 into the cell at track 0, step 0,
    // unless noteLen was already 100.
    CurrentNoteLength = 1.0f;
    setNoteLength(100);
}

bool PatternEditor::setNoteLength(int value) {
    if (value < NoteLengthMin || value > NoteLengthMax) return false;
    // An unchanged value returns true without writing the cell or marking the project modified.
    if (value == noteLen) return true;
    noteLen = value;
    // The value is stored in steps, so 150 becomes 1.5. The project is marked modified even when
    // there is no cursor cell.
    if (SynthCell* c = cursorSynthCell()) storeWord(c->length, static_cast<float>(value) / 100.0f);
    e.markModified();
    return true;
}

bool PatternEditor::writeMode() const {
    return e.vars.WriteSynth.load();
}
void PatternEditor::setWriteMode(bool on) {
    e.vars.WriteSynth.store(on);
}

int PatternEditor::pressPianoRoll(int x, int y) {
    const int note = PianoRollNote(x, y);
    if (note >= 0) playNote(note);
    return note;
}

void PatternEditor::playNote(int note) {
    if (note < 0 || note > 127) return;
    const int t = curTrack;
    // The note-on carries the track's mixer volume and is sent at once; its off word is kept for
    // releaseNote.
    PreviewNoteOn = static_cast<std::uint32_t>(SynthNoteOnWord(t, note, e.mixer.synthVolume(t)));
    e.sendMidi(PreviewNoteOn);
    PreviewNoteOff = static_cast<std::uint32_t>(SynthNoteOffWord(t, note));
    // Outside write mode the note only sounds.
    if (!writeMode()) return;
    if (SynthCell* c = cursorSynthCell()) {
        MakeSynthCell(*c, t, note, e.mixer.synthVolume(t));
        e.markModified();
    }
}

void PatternEditor::previewNote(std::uint32_t noteOn, std::uint32_t noteOff) {
    PreviewNoteOn = noteOn;
    e.sendMidi(noteOn);
    PreviewNoteOff = noteOff;
}

void PatternEditor::releaseNote() {
    // An off word of 0 means no preview note has been played, so nothing is sent.
    if (PreviewNoteOff != 0) e.sendMidi(PreviewNoteOff);
}

bool PatternEditor::deleteNote() {
    SynthCell* c = cursorSynthCell();
    if (!c || !IsSet(*c)) return false;
    ClearSynthCell(*c);
    // Order matters: the cleared cell first gets CurrentNoteLength, then setNoteLength(100)
    // overwrites it with 1.00 unless noteLen was already 100.
    storeWord(c->length, CurrentNoteLength);
    setNoteLength(100);
    e.markModified();
    return true;
}

bool PatternEditor::patternEmpty() const {
    // The pattern index is the start row divided by StepsPerPattern.
    return e.store.patternEmpty(e.vars.PatternStartRow.load() / StepsPerPattern);
}

void PatternEditor::reseed(std::uint32_t seed) {
    // Seeding with a fixed value repeats the same Random fills.
    rng.seed(seed);
}

std::vector<std::string> PatternEditor::TempoItems() {
    std::vector<std::string> items;
    char s[16];
    for (int tempo = 40; tempo <= 240; tempo += 20) {
        std::snprintf(s, sizeof s, "Tempo %03d", tempo);
        items.emplace_back(s);
    }
    return items;
}

int PatternEditor::TempoListIndex(int tempo) {
    // The result is clamped to the 11 items. For example, 120 gives 6 - 2 = 4, which is "Tempo
    // 120", and 130 also gives 4.
    const int i = tempo / 20 - 2;
    return i < 0 ? 0 : (i > 10 ? 10 : i);
}

std::vector<std::string> PatternEditor::VolumeItems() {
    std::vector<std::string> items;
    char s[8];
    for (int v = 100; v >= 10; v -= 10) {
        std::snprintf(s, sizeof s, "%03d", v);
        items.emplace_back(s);
    }
    return items;
}

int PatternEditor::VolumeListIndex(int volume) {
    // Items run downward from 100, so the first item not above the volume is the nearest lower
    // step: 75 selects item 3, "070". A volume below 10 falls through to item 1.
    for (int i = 0; i < 10; ++i)
        if (VolumeOfItem(i) <= volume) return i;
    return 1;
}

int PatternEditor::VolumeOfItem(int index) {
    return 100 - 10 * index;
}

std::vector<std::string> PatternEditor::NoteLengthItems() {
    std::vector<std::string> items;
    char s[24];
    for (int v : NoteLengths) {
        std::snprintf(s, sizeof s, "Length %.2f", v / 100.0);
        items.emplace_back(s);
    }
    return items;
}

int PatternEditor::NoteLengthListIndex(int value) {
    // Selects the first length not shorter than the value: 175 selects item 3, "Length 2.00". A
    // value above 1595 falls through to item 1.
    for (int i = 0; i < NoteLengthCount; ++i)
        if (NoteLengths[i] >= value) return i;
    return 1;
}

int PatternEditor::NoteLengthOfItem(int index) {
    return index >= 0 && index < NoteLengthCount ? NoteLengths[index] : 0;
}

std::string PatternEditor::NoteLengthLabel(int value) {
    char s[24];
    // The width of five pads 100 to "Length 01.00".
    std::snprintf(s, sizeof s, "Length %05.2f", value / 100.0);
    return s;
}

std::string PatternEditor::ChannelLabel(int track) {
    char s[24];
    std::snprintf(s, sizeof s, "Channel %02d", track + 1);
    return s;
}

std::string PatternEditor::StepLabel(int step) {
    char s[24];
    std::snprintf(s, sizeof s, "Step %02d", step + 1);
    return s;
}

int PatternEditor::DragValue(DragTarget target, double xTwips) {
    // The twips value is rounded to a whole number first. Each target takes an absolute value, so
    // a drag left of the edge mirrors one to the right.
    const long x = std::lround(std::nearbyint(xTwips));
    switch (target) {
    case DragTarget::Pattern:
    case DragTarget::PlayRange:
    case DragTarget::SynthProgram:
        // One unit per 50 twips, truncated: 260 twips gives 5.
        return static_cast<int>(std::labs(x / 50));
    case DragTarget::Tempo:
        // 300 twips gives 300 / 15 + 40 = 60.
        return static_cast<int>(std::labs(x) / 15 + 40);
    case DragTarget::KitInstrument:
        // 100 twips gives 2 + 34 = 36.
        return static_cast<int>(std::labs(x / 50) + 34);
    case DragTarget::NoteLength:
        return static_cast<int>(std::labs(x));
    case DragTarget::Frequency:
        return static_cast<int>(std::labs(2 * x));
    }
    return 0;
}

} // namespace steploom
