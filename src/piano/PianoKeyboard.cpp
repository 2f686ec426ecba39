/*
 * Turns key, mouse and control events into MIDI words on the engine's output, and keeps the key
 * lights, the held-key state and the played-notes text. A press resolves to a key position, lights
 * it, plays its note text through Play and SendNote, and may add an auto-chord. A release turns
 * the light off and, depending on drums and reverb, sends a note-off with the last program played.
 * afterKeyChange follows each key or mouse change. Delayed chord notes run through the same
 * PressKey path with `planning` set, which diverts words and lights into a pool slot handed
 * between threads by an atomic state.
 */
#include "piano/PianoKeyboard.h"

#include "engine/Engine.h"
#include "engine/KeyTables.h"
#include "piano/PianoKeys.h"
#include "system/MidiWord.h"
#include "system/ThreadRole.h"
#include "system/VirtualKey.h"

#include <algorithm>

namespace steploom {

namespace {

constexpr int DrumVelocity = 100;
// Drum hits go out on DrumChannel with the fixed velocity above, whatever channel or volume the
// caller passed.
constexpr int DrumOn = MidiWord::channelStatus(MidiWord::NoteOn, PianoKeyboard::DrumChannel);
constexpr int DrumOff = MidiWord::channelStatus(MidiWord::NoteOff, PianoKeyboard::DrumChannel);

} // namespace

PianoKeyboard::PianoKeyboard(Engine& engine) : engine(engine) {
    // Starts the chord list with an empty custom list.
    chordItems = ChordListTexts({});
}

// Cancels this object's timer events so no chord-note callback is left holding `this` as its
// context.
PianoKeyboard::~PianoKeyboard() { engine.timers.cancelEvents(this); }

// --- Controls -----------------------------------------------------------------------------

bool PianoKeyboard::setInstrument(int p) {
    // Like every range-checked setter here: a value out of range returns false and changes
    // nothing, an equal value returns true without telling the listener, and only a real change is
    // reported.
    if (p < 0 || p >= ProgramCount)
        return false;
    if (c.instrument != p) {
        c.instrument = p;
        changed(PianoControl::Instrument);
    }
    return true;
}

bool PianoKeyboard::setAltInstrument(int p) {
    if (p < 0 || p >= ProgramCount)
        return false;
    if (c.altInstrument != p) {
        c.altInstrument = p;
        changed(PianoControl::AltInstrument);
    }
    return true;
}

bool PianoKeyboard::setDrums(bool on) {
    if (c.drums != on) {
        c.drums = on;
        changed(PianoControl::Drums);
    }
    return true;
}

bool PianoKeyboard::setOctaveOption(int option) {
    if (option < 0 || option >= OctaveOptions)
        return false;
    if (c.octaveOption != option) {
        c.octaveOption = option;
        changed(PianoControl::OctaveOption);
    }
    return true;
}

bool PianoKeyboard::setTone(int tone) {
    if (tone < MinTone || tone > MaxTone)
        return false;
    if (c.tone != tone) {
        c.tone = tone;
        changed(PianoControl::Tone);
    }
    return true;
}

bool PianoKeyboard::setVolume(int volume) {
    if (volume < MinVolume || volume > MaxVolume)
        return false;
    if (c.volume != volume) {
        c.volume = volume;
        changed(PianoControl::Volume);
    }
    return true;
}

bool PianoKeyboard::setReverb(bool on) {
    if (c.reverb != on) {
        c.reverb = on;
        changed(PianoControl::Reverb);
    }
    return true;
}

bool PianoKeyboard::setMidiBox(bool on) {
    // An unchanged box returns before any side effect, so repeating a value neither releases the
    // output nor asks for the settings again.
    if (c.midiBox == on)
        return true;
    c.midiBox = on;
    changed(PianoControl::MidiBox);
    if (on) {
        UseMidiOut(0);
        listener->commandRequested(PianoCommand::OpenMidiSettings);
        // The box is momentary: while a key is held it is cleared again at once.
        clearMidiBoxIfHeld();
    } else {
        // Mode -1 toggles the output flag rather than setting it; after checking the box let the
        // output go, this takes it back.
        UseMidiOut(-1);
    }
    return true;
}

bool PianoKeyboard::setChord(int item) {
    // The upper bound follows the chord list, which setCustomChords can shrink.
    if (item < 0 || item >= chordCount())
        return false;
    if (c.chord != item) {
        c.chord = item;
        changed(PianoControl::Chord);
    }
    return true;
}

bool PianoKeyboard::setChordDelay(int ms) {
    if (ms < 0 || ms > MaxChordDelay)
        return false;
    if (c.chordDelay != ms) {
        c.chordDelay = ms;
        changed(PianoControl::ChordDelay);
    }
    return true;
}

bool PianoKeyboard::setShowKeys(bool on) {
    if (c.showKeys != on) {
        c.showKeys = on;
        changed(PianoControl::ShowKeys);
    }
    return true;
}

bool PianoKeyboard::setDxVolume(int value) {
    if (value < MinDxVolume || value > MaxDxVolume)
        return false;
    if (c.dxVolume != value) {
        c.dxVolume = value;
        changed(PianoControl::DxVolume);
    }
    return true;
}

bool PianoKeyboard::setAdvanced(bool on) {
    if (c.advanced != on) {
        c.advanced = on;
        changed(PianoControl::Advanced);
    }
    return true;
}

bool PianoKeyboard::setSongSlot(int slot) {
    if (slot < 0 || slot >= SongSlots)
        return false;
    if (c.songSlot != slot) {
        c.songSlot = slot;
        changed(PianoControl::SongSlot);
    }
    return true;
}

bool PianoKeyboard::setRobotSlot(int slot) {
    if (slot < 0 || slot >= SongSlots)
        return false;
    if (c.robotSlot != slot) {
        c.robotSlot = slot;
        changed(PianoControl::RobotSlot);
    }
    return true;
}

void PianoKeyboard::setCustomChords(const QStringList& lines) {
    chordItems = ChordListTexts(lines);
    // A selection past the new list's end falls back to chord 0. A selection still in range keeps
    // its index, which may now name a different chord.
    if (c.chord >= chordCount()) {
        c.chord = 0;
        changed(PianoControl::Chord);
    }
}

// Returns whether the flag changed. Taking an output already taken, or letting go of one not held,
// fails; any other mode toggles and succeeds.
bool PianoKeyboard::UseMidiOut(int mode) {
    if (mode == 1) {
        if (midiIsTaken)
            return false;
        midiIsTaken = true;
        return true;
    }
    if (mode == 0) {
        if (!midiIsTaken)
            return false;
        midiIsTaken = false;
        return true;
    }
    midiIsTaken = !midiIsTaken;
    return true;
}

// --- Sending -------------------------------------------------------------------------------

void PianoKeyboard::sendWord(std::uint32_t word) {
    // Outside planning the word goes out now, at the placed time if placeNotesAt set one, else at
    // the clock's present stamp.
    if (!planning) {
        engine.MidiOut.send(word, notesAt >= 0 ? notesAt : engine.timers.stamp());
        return;
    }
    // A delayed chord note: the word waits in its slot for the note's timer event.
    if (planning->wordCount < static_cast<int>(planning->words.size()))
        planning->words[planning->wordCount++] = word;
}

void PianoKeyboard::SendNote(int status, int channel, int note, int velocity, int prog) {
    // Drum mode ignores status, note, velocity and program. Each call sends a strike and its
    // note-off of drum note drumIndex + 34, so drumIndex 3 sounds note 37.
    if (c.drums) {
        sendWord(MidiWord::pack(DrumOn, drumIndex + 34, DrumVelocity));
        sendWord(MidiWord::pack(DrumOff, drumIndex + 34, 0));
        return;
    }
    // Each note is preceded by a program change, so notes on one channel can switch instruments
    // from note to note.
    sendWord(MidiWord::pack(MidiWord::channelStatus(MidiWord::ProgramChange, channel), prog));
    sendWord(MidiWord::pack(MidiWord::channelStatus(status, channel), note, velocity));
}

void PianoKeyboard::Play(const QString& notes, int enableMidi, int instrument, int volume,
                         int channel) {
    if (enableMidi != 0) {
        UseMidiOut(0);
        if (!UseMidiOut(1))
            return;
    }
    const std::vector<int> parsed = parser.parse(notes, OctaveShift(c.octaveOption), c.tone);
    // A volume below 1 releases, with note-offs at velocity 0. Above 127 the velocity is clamped,
    // so 200 sends 127.
    const bool on = volume >= 1;
    const int velocity = on ? std::min(volume, 127) : 0;
    if (on) {
        // Only presses are added: the last 200 characters of the old text, a space and the new
        // notes.
        notesText = notesText.right(PlayedNotesKept) + QLatin1Char(' ') + notes;
        listener->playedNotesChanged(notesText);
    }
    // Whether a key is held cannot change while the notes of one call go out.
    const bool keyless = recorder && !keyState.anyHeld();
    for (int note : parsed) {
        // An explicit instrument is masked to 0..127, so 130 plays program 2. The chosen program
        // is kept in `program`, which ReleaseKey later uses for the note-off.
        program = instrument >= 0 ? instrument & 0x7F
                                  : (altDown ? c.altInstrument : c.instrument);
        SendNote(on ? MidiWord::NoteOn : MidiWord::NoteOff, channel, note, velocity, program);
        // The recorder hears releases too, with velocity 0.
        if (recorder) recorder->notePlayed(note, velocity, program, keyless);
    }
}

Nanos PianoKeyboard::clockNow() const { return engine.timers.now(); }

void PianoKeyboard::resetOutput() {
    // Pending chord notes are cancelled first, so none of them sounds after the output reset.
    cancelChordNotes();
    engine.MidiOut.reset(engine.timers.stamp());
    clearPlayedNotes();
}

void PianoKeyboard::clearPlayedNotes() {
    notesText.clear();
    listener->playedNotesChanged(notesText);
}

// --- Keys ----------------------------------------------------------------------------------

bool& PianoKeyboard::litFlag(int position) { return planning ? plannedLit[position] : lit[position]; }

bool PianoKeyboard::isLit(int position) const {
    return position >= 1 && position <= PianoPositions && lit[position];
}

void PianoKeyboard::setLit(int position, bool on) {
    if (ButtonOfPosition(position) < 0)
        return; // the top C has no button
    bool& flag = litFlag(position);
    if (flag == on)
        return;
    flag = on;
    if (planning) {
        // A planned note stores the position it lit; drainChordNotes lights that position once the
        // note has sounded.
        if (on)
            planning->lightPosition = position;
        return;
    }
    listener->keyLit(position, on);
}

void PianoKeyboard::PressKey(int character, int mode, int enableMidi, int instrument,
                             bool highlight, int volume, bool chordFlag, int& channel) {
    int p = KeyIndexOf(character, mode);
    // Inverted: the flag is true for a note played as part of a chord (chordFlag false) and false
    // for the key that starts one.
    lastChordNoteFlag = !chordFlag;
    // Only channels 11 and 12 are kept; any other, such as 10, becomes DefaultChannel.
    if (channel <= 10 || channel > 12)
        channel = DefaultChannel;
    if (volume == -1)
        volume = c.volume;
    // A character without a key plays nothing and leaves the drum of the last key as it is.
    if (p <= 0)
        return;
    // In drum mode the top position plays as position 30.
    if (c.drums && p == PianoPositions)
        p = 30;
    // Above 7 the drum is p - 7, else p + 40. Position 10 gives 3 (note 37) and position 3 gives
    // 43 (note 77).
    drumIndex = p > 7 ? p - 7 : p + 40;
    if (highlight && ButtonOfPosition(p) >= 0) {
        // A key already lit is released first, so the new press strikes it again.
        if (litFlag(p))
            ReleaseKey(p, false); // strike again
        setLit(p, true);
    }
    Play(NoteNameOf(p), enableMidi, instrument, volume, channel);
    // Chord notes come back here with chordFlag false, so a chord never starts another chord.
    if (chordFlag && !chordsOff)
        playChord(character, mode, enableMidi, instrument, highlight, volume);
}

void PianoKeyboard::ReleaseKey(int position, bool byMouse) {
    if (position <= 0)
        return;
    // The light goes off even in drum mode or when the note is left to ring.
    setLit(position, false);
    const QString name = NoteNameOf(position);
    if (name.isEmpty())
        return;
    // A drum hit is struck and ended at the press: a release has nothing to stop, and sending
    // it would strike the drum of the last key again.
    if (c.drums)
        return;
    if (c.reverb) {
        // With reverb on, a program that is not a sustain program gets no note-off. A sustain
        // program released from the keyboard while a mouse key is down keeps sounding.
        if (!IsSustainProgram(program))
            return; // left to ring
        if (!byMouse && mouseKey != NoMouseKey)
            return;
    }
    // The note-off uses `program`, the last program played, which need not be the one this key was
    // struck with.
    Play(name, 0, program, 0, DefaultChannel);
}

void PianoKeyboard::ReleaseLitKeys() {
    for (int p = 1; p <= WhiteKeyCount + BlackKeyCount; ++p)
        if (lit[p])
            ReleaseKey(p, false);
}

void PianoKeyboard::ReleaseAllKeys() {
    for (int p = 1; p <= WhiteKeyCount + BlackKeyCount; ++p) {
        // A drum has no note to stop: releasing a key that is not sounding would strike the
        // last drum again, once per key.
        if (c.drums && !lit[p])
            continue;
        // Outside drum mode every position, lit or not, gets its release.
        ReleaseKey(p, false);
    }
}

void PianoKeyboard::ProcessMouseKey(int position) {
    int channel = DefaultChannel;
    const int character = KeyCharOf(position);
    // During a recording the recorder picks the instrument, and the key is recorded after it has
    // been played.
    if (recorder && recorder->recordingRuns()) {
        const int instrument = recorder->recordingInstrument(altDown, true);
        PressKey(character, ModeExact, 0, instrument, true, -1, true, channel);
        recorder->mouseKeyRecorded(character, instrument);
        return;
    }
    PressKey(character, ModeExact, 0, -1, true, -1, true, channel);
}

// --- Chords --------------------------------------------------------------------------------

void PianoKeyboard::playChord(int character, int mode, int enableMidi, int instrument,
                              bool highlight, int volume) {
    const int item = c.chord;
    // An item outside the list passes an empty chord text to ChordNotes.
    const std::vector<ChordNote> notes =
        ChordNotes(item, item < chordCount() ? chordItems[item] : QString(), character);
    if (notes.empty())
        return;
    // With no delay, or while a chord note is already being planned, the chord notes are pressed
    // at once.
    if (c.chordDelay <= 0 || planning) {
        for (const ChordNote& n : notes) {
            int channel = DefaultChannel;
            PressKey(n.character, mode, enableMidi, instrument, highlight, volume, false, channel);
        }
        return;
    }
    // The later notes are prepared now, in order, as if the keys were pressed in turn, and
    // each is sent by its own timer event at its delay; their keys light when they sound.
    plannedLit = lit;
    for (const ChordNote& n : notes) {
        PendingChordNote* slot = nullptr;
        for (auto& s : pending) {
            int expected = Free;
            // Moving a slot from Free to Preparing keeps cancelChordNotes from freeing it while it
            // is filled.
            if (s.state.compare_exchange_strong(expected, Preparing, std::memory_order_acquire)) {
                slot = &s;
                break;
            }
        }
        if (!slot)
            break; // the pool is full: the rest of the chord is dropped
        slot->wordCount = 0;
        slot->lightPosition = 0;
        planning = slot;
        int channel = DefaultChannel;
        PressKey(n.character, mode, enableMidi, instrument, highlight, volume, false, channel);
        planning = nullptr;
        // A chord note that produced no word and no light, such as a character without a key,
        // hands its slot back at once.
        if (slot->wordCount == 0 && slot->lightPosition == 0) {
            slot->state.store(Free, std::memory_order_release);
            continue;
        }
        // Armed is published before the event is set, so a callback that runs at once already
        // finds the slot ready. The slot's pool index is the event's user value.
        slot->state.store(Armed, std::memory_order_release);
        const auto index = static_cast<std::uint64_t>(slot - pending.data());
        // The note waits n.waits times the chord delay. A returned id of 0 means no event was set,
        // and the slot is freed.
        slot->id = engine.timers.setEvent(n.waits * c.chordDelay, &PianoKeyboard::ChordNoteDue,
                                          this, index, false);
        if (slot->id == 0)
            slot->state.store(Free, std::memory_order_release);
    }
}

void PianoKeyboard::ChordNoteDue(void* context, TimerId, std::uint64_t user) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    auto* self = static_cast<PianoKeyboard*>(context);
    // An index outside the pool is ignored, and a slot no longer Armed, for example one cancelled,
    // sends nothing.
    if (user >= MaxPendingChordNotes)
        return;
    PendingChordNote& slot = self->pending[user];
    if (slot.state.load(std::memory_order_acquire) != Armed)
        return;
    const Nanos when = self->engine.timers.stamp();
    for (int i = 0; i < slot.wordCount; ++i)
        self->engine.MidiOut.send(slot.words[i], when);
    // Fired hands the slot back to the UI thread, which lights its key and frees it in
    // drainChordNotes.
    slot.state.store(Fired, std::memory_order_release);
}

void PianoKeyboard::drainChordNotes() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    bool lightsChanged = false;
    // Only Fired slots are collected; each becomes Free, and its lit position, if any, is lit now.
    for (auto& slot : pending) {
        if (slot.state.load(std::memory_order_acquire) != Fired)
            continue;
        const int p = slot.lightPosition;
        slot.state.store(Free, std::memory_order_release);
        if (p > 0) {
            setLit(p, true);
            lightsChanged = true;
        }
    }
    // Keys lit after every key was let go are released as the key handling would have done.
    if (lightsChanged)
        afterKeyChange();
}

void PianoKeyboard::cancelChordNotes() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    // Armed events are killed. Every slot not being prepared is then freed, including Fired ones,
    // whose keys then stay unlit.
    for (auto& slot : pending) {
        if (slot.state.load(std::memory_order_acquire) == Armed)
            engine.timers.killEvent(slot.id);
        if (slot.state.load(std::memory_order_acquire) != Preparing)
            slot.state.store(Free, std::memory_order_release);
    }
}

int PianoKeyboard::pendingChordNotes() const {
    int n = 0;
    // Counts only Armed slots, so fired notes still waiting for their light are not pending.
    for (const auto& slot : pending)
        if (slot.state.load(std::memory_order_acquire) == Armed)
            ++n;
    return n;
}

// --- Keyboard ------------------------------------------------------------------------------

void PianoKeyboard::keyPressed(int vk, int shiftState, bool autoRepeat, quint64 stampMs) {
    // Auto-repeat is ignored so a held key does not strike its note again.
    if (autoRepeat)
        return;
    pressStampMs = stampMs;
    // The modifier key being pressed counts as held in the state this method keeps.
    if (vk == KeyState::ShiftKey)
        shiftState |= 1;
    if (vk == KeyState::AltKey)
        shiftState |= 4;
    // shiftDown is 0 or 1 because it is passed on as KeyIndexOf's mode.
    shiftDown = (shiftState & 1) ? 1 : 0;
    altDown = (shiftState & 4) != 0;
    // When press reports false nothing plays, but the end-of-key handling still runs.
    if (!keyState.press(vk)) {
        afterKeyChange();
        return;
    }
    clearMidiBoxIfHeld();
    if (KeyState::isPlayingKey(vk))
        command(vk, shiftState);
    afterKeyChange();
}

void PianoKeyboard::keyReleased(int vk, int shiftState, bool autoRepeat) {
    if (autoRepeat)
        return;
    // The modifier being released no longer counts in the state this method keeps.
    if (vk == KeyState::ShiftKey)
        shiftState &= ~1;
    if (vk == KeyState::AltKey)
        shiftState &= ~4;
    shiftDown = (shiftState & 1) ? 1 : 0;
    altDown = (shiftState & 4) != 0;
    if (keyState.release(vk) && KeyState::countsAsHeld(vk)) {
        // The character is taken unshifted and mapped with the current shift state, as a press
        // does.
        const int character = KeyCodeToChar(static_cast<std::int16_t>(vk), 0);
        ReleaseKey(KeyIndexOf(character, shiftDown), false);
    }
    afterKeyChange();
}

void PianoKeyboard::releaseHeldKeys() {
    const auto released = keyState.releaseAll();
    for (int vk : released) {
        // The released list ends at its first 0.
        if (vk == 0)
            break;
        if (KeyState::countsAsHeld(vk))
            ReleaseKey(KeyIndexOf(KeyCodeToChar(static_cast<std::int16_t>(vk), 0), shiftDown),
                       false);
    }
    // Modifiers are cleared only after the releases above, which still use the shift state held
    // when the keyboard was lost.
    shiftDown = 0;
    altDown = false;
    if (mouseKey != NoMouseKey)
        mouseReleased();
    else
        afterKeyChange();
}

void PianoKeyboard::clearMidiBoxIfHeld() {
    if (c.midiBox && keyState.anyHeld())
        setMidiBox(false);
}

void PianoKeyboard::afterKeyChange() {
    // Nothing happens while any key or the mouse is held.
    if (keyState.anyHeld())
        return;
    // A recording releases lit keys but keeps ChordsOff, and a replay without recording touches
    // neither. Otherwise lit keys are released and ChordsOff lasts only until every key is up.
    if (recording) {
        ReleaseLitKeys();
    } else if (!replaying) {
        ReleaseLitKeys();
        chordsOff = false;
    }
}

void PianoKeyboard::command(int vk, int shiftState) {
    // The command keys come from the one table the shortcut sheet lists (PianoKeys.h).
    if (const KeyBinding<PianoCommandKey>* row =
            FindKeyBinding(PianoCommandKeys(), vk, shiftState)) {
        runCommand(row->command, vk);
        return;
    }
    // A note key.
    const int character = KeyCodeToChar(static_cast<std::int16_t>(vk), 0);
    int channel = DefaultChannel;
    if (recorder && recorder->recordingRuns()) {
        // The recording chooses the instrument and keeps the key as typed (with Shift).
        const int instrument = recorder->recordingInstrument(altDown, false);
        PressKey(character, shiftDown, 0, instrument, true, -1, true, channel);
        // The recorded character is taken with Shift, as typed, together with the press time
        // stamp.
        recorder->keyRecorded(
            KeyCodeToChar(static_cast<std::int16_t>(vk), static_cast<std::int16_t>(shiftDown)),
            instrument, pressStampMs);
        return;
    }
    PressKey(character, shiftDown, 0, -1, true, -1, true, channel);
}

void PianoKeyboard::runCommand(PianoCommandKey key, int vk) {
    switch (key) {
    case PianoCommandKey::Nothing:
        return;
    case PianoCommandKey::StopAll:
        resetOutput();
        listener->commandRequested(PianoCommand::StopAll);
        return;
    case PianoCommandKey::StepReplay:
        listener->commandRequested(PianoCommand::StepReplay);
        return;
    case PianoCommandKey::ChordsOff:
        chordsOff = true;
        return;
    case PianoCommandKey::SpaceKey:
        listener->commandRequested(PianoCommand::SpaceKey);
        return;
    case PianoCommandKey::Drums:
        setDrums(!c.drums);
        return;
    case PianoCommandKey::VolumeDown:
    case PianoCommandKey::VolumeUp:
        listener->commandRequested(PianoCommand::FocusVolume);
        // Steps of one go through the setter, so a step past the range is refused and the value
        // stays; the octave and instrument steps below behave the same.
        setVolume(c.volume + (key == PianoCommandKey::VolumeDown ? -1 : 1));
        return;
    case PianoCommandKey::SaveSong:
        listener->commandRequested(PianoCommand::SaveSong);
        return;
    case PianoCommandKey::ToggleRecord:
        listener->commandRequested(PianoCommand::ToggleRecord);
        return;
    case PianoCommandKey::TogglePlay:
        listener->commandRequested(PianoCommand::TogglePlay);
        return;
    case PianoCommandKey::DeleteLastNote:
        listener->commandRequested(PianoCommand::DeleteLastNote);
        return;
    case PianoCommandKey::OctaveDown:
        setOctaveOption(c.octaveOption - 1);
        return;
    case PianoCommandKey::OctaveUp:
        setOctaveOption(c.octaveOption + 1);
        return;
    case PianoCommandKey::PreviousAltInstrument:
        setAltInstrument(c.altInstrument - 1);
        return;
    case PianoCommandKey::NextAltInstrument:
        setAltInstrument(c.altInstrument + 1);
        return;
    case PianoCommandKey::PreviousInstrument:
        setInstrument(c.instrument - 1);
        return;
    case PianoCommandKey::NextInstrument:
        setInstrument(c.instrument + 1);
        return;
    case PianoCommandKey::ShowKeys:
        setShowKeys(!c.showKeys);
        return;
    case PianoCommandKey::ChordFKey:
        // vk - VkF1 + 1 numbers the function keys from 1, so F1 gives 1.
        setChord(ShiftFKeyChord(vk - VkF1 + 1, c.chord, chordCount()));
        return;
    case PianoCommandKey::AltInstrumentFKey:
        setAltInstrument(FKeyPreset(vk - VkF1 + 1));
        return;
    case PianoCommandKey::InstrumentFKey:
        setInstrument(FKeyPreset(vk - VkF1 + 1));
        return;
    }
}

// --- Mouse ---------------------------------------------------------------------------------

void PianoKeyboard::mousePressed(int button) {
    const int position = PositionOfButton(button);
    if (position <= 0)
        return;
    // The mouse counts as a held key, so afterKeyChange keeps the lights while the button is down.
    keyState.press(KeyState::MouseButton);
    clearMidiBoxIfHeld();
    ProcessMouseKey(position);
    // mouseKey is set after playing, so ReleaseKey's reverb check during this press still sees the
    // previous value.
    mouseKey = button;
}

void PianoKeyboard::mouseDraggedOver(int button) {
    // A drag matters only while a button is pressed and over a different key button; the old key
    // is released as position mouseKey + 1.
    if (mouseKey == NoMouseKey || button == mouseKey || PositionOfButton(button) <= 0)
        return;
    ReleaseKey(mouseKey + 1, true);
    ProcessMouseKey(PositionOfButton(button));
    mouseKey = button;
}

void PianoKeyboard::mouseReleased() {
    if (mouseKey != NoMouseKey)
        ReleaseKey(mouseKey + 1, true);
    mouseKey = NoMouseKey;
    // After the mouse key, every position is released (only lit ones in drum mode), then the mouse
    // stops counting as held.
    ReleaseAllKeys();
    keyState.release(KeyState::MouseButton);
    afterKeyChange();
}

} // namespace steploom
