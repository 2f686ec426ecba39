#include "song/SongPlayer.h"

#include "engine/Engine.h"
#include "engine/StepRow.h"
#include "system/ThreadRole.h"

namespace steploom {

SongPlayer::SongPlayer(Engine& engine, ModMIDI& midi) : e(engine), midi(midi) {}

SongPlayer::~SongPlayer() {
    if (isPlaying)
        e.stepTimer.stop();
    // An outside grid's step that already read this target runs in the buffer being rendered;
    // the cancel below waits past that buffer.
    if (e.grid.sequencerTarget() == this)
        e.grid.setSequencer(&e.transport);
    e.timers.cancelEvents(this);
}

int SongPlayer::entryPattern(int entry) const {
    if (entry < 0 || entry >= SongEntries) return 0;
    const int p = loadWord(e.store.SongArrangement[entry]);
    return p >= 1 && p <= Patterns ? p : 0;
}

int SongPlayer::songLength() const {
    int n = 0;
    while (entryPattern(n) != 0)
        ++n;
    return n;
}

int SongPlayer::loopEntry() const {
    const int start = e.vars.SongLoopStart.load();
    return entryPattern(start) != 0 ? start : 0;
}

void SongPlayer::enterEntry(int entry) {
    EngineVars& v = e.vars;
    const int start = (entryPattern(entry) - 1) * StepsPerPattern;
    v.SongPatternStart.store(static_cast<std::int16_t>(start));
    v.SongPatternEnd.store(static_cast<std::int16_t>(start + v.PatternLastStep.load()));
    v.SongRow.store(static_cast<std::int16_t>(start));
    v.SongPosition.store(static_cast<std::int16_t>(entry));
}

bool SongPlayer::PlaySong(bool single, int start) {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (isPlaying || entryPattern(start) == 0) return false;
    midi.ResetMidiTrack();
    e.listener().processPendingEvents();
    EngineVars& v = e.vars;
    v.PlayOnce.store(single ? -1 : 0);
    isPlaying = true;
    pollOn = single;
    enterEntry(start);
    v.SongPassCount.store(1);
    e.timebaseSteps.store(0, std::memory_order_relaxed);
    firstStep.store(-1, std::memory_order_release);
    stopAtNextTick.store(false);
    waitBoundary.store(e.grid.following() && !joinOutside);
    locateNext.store(joinOutside);
    e.grid.setSequencer(this);
    e.stepTimer.start(RoundMs(v.StepMilliseconds.load()), &SongPlayer::SongStepTick, this);
    e.listener().transportChanged();
    return true;
}

void SongPlayer::Stop() {
    STEPLOOM_ASSERT_NOT_AUDIO_THREAD();
    if (!isPlaying) return;
    // A single-entry request ends with the playback; left set it would make the poll stop the
    // next, ordinary playback at once.
    e.vars.PlayOnce.store(0);
    pollOn = false;
    e.stepTimer.stop();
    e.timebase.standingAt(e.timebaseSteps.load(std::memory_order_relaxed));
    e.grid.setSequencer(&e.transport);
    const Nanos now = e.timers.stamp();
    e.MidiOut.reset(now);
    isPlaying = false;
    for (int t = 0; t < Tracks; ++t) {
        e.buffers.stop(t, now);
        e.buffers.rewind(t, now);
    }
    e.listener().transportChanged();
}

void SongPlayer::poll() {
    if (!pollOn || e.vars.PlayOnce.load() != 0) return;
    pollOn = false;
    Stop();
}

void SongPlayer::SongStepTick(void* context, TimerId id, std::uint64_t) {
    static_cast<SongPlayer*>(context)->tick(id);
}

void SongPlayer::tick(TimerId id) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    // Stopped, or replaced by a newer step event, while this tick was already due.
    if (!e.stepTimer.admits(id))
        return;
    // The outside grid's steps play instead (outsideStep).
    if (e.grid.following())
        return;
    playStep(e.timers.stamp());
}

bool SongPlayer::outsideStep(const OutsideStep& step, bool relocated, bool) {
    STEPLOOM_ASSERT_AUDIO_THREAD();
    EngineVars& v = e.vars;
    if (!e.stepTimer.live())
        return false;
    const std::int64_t steps = v.PatternLastStep.load() + 1;
    const std::int64_t phase = (step.sixteenth % steps + steps) % steps;
    if (waitBoundary.load()) {
        if (phase != 0)
            return false;
        waitBoundary.store(false);
    } else if (locateNext.exchange(false) || (relocated && v.PlayOnce.load() == 0)) {
        locate((step.sixteenth - phase) / steps);
    }
    const int start = v.SongPatternStart.load();
    const int row = v.SongRow.load();
    if (row >= start && row <= v.SongPatternEnd.load())
        v.SongRow.store(static_cast<std::int16_t>(start + phase));
    playStep(e.timers.stamp());
    return true;
}

void SongPlayer::locate(std::int64_t bar) {
    EngineVars& v = e.vars;
    const int length = songLength();
    if (length == 0)
        return;
    if (bar < 0)
        bar = 0;
    std::int64_t entry = bar;
    if (bar >= length) {
        if (v.LoopSong.load() == 0) {
            // Past the end of a song that does not loop: it has ended.
            v.SongRow.store(static_cast<std::int16_t>(v.SongPatternEnd.load() + 1));
            stopAtNextTick.store(true);
            return;
        }
        const int loop = loopEntry();
        entry = loop + (bar - length) % (length - loop);
    }
    enterEntry(static_cast<int>(entry));
    if (!v.PianoOpen.load())
        e.mailbox.post(EngineRequest::Kind::SongEntry, static_cast<int>(entry));
}

void SongPlayer::playStep(Nanos when) {
    EngineVars& v = e.vars;
    const int row = v.SongRow.load();
    const int endRow = v.SongPatternEnd.load();
    // After the song (or a single entry) has ended the cursor rests past the entry's last row:
    // nothing sounds until Stop. A song that has ended asks for its stop now that its last
    // step has sounded its full length.
    if (row < 0 || row >= Rows || row > endRow) {
        if (stopAtNextTick.exchange(false)) {
            e.mailbox.post(EngineRequest::Kind::SongStop);
        }
        return;
    }
    if (firstStep.load(std::memory_order_relaxed) < 0)
        firstStep.store(when, std::memory_order_release);
    if (row == v.SongPatternStart.load() && !v.PianoOpen.load())
        e.mailbox.post(EngineRequest::Kind::SongEntry, v.SongPosition.load());

    PlayStepRow(e, row, false, when);

    if (row + 1 <= endRow) {
        v.SongRow.store(static_cast<std::int16_t>(row + 1));
        return;
    }
    const auto park = [&] { v.SongRow.store(static_cast<std::int16_t>(endRow + 1)); };
    int next = v.SongPosition.load() + 1;
    if (v.PlayOnce.load() != 0) {
        v.PlayOnce.store(0); // the poll stops playback
        park();
        return;
    }
    if (entryPattern(next) == 0) {
        if (v.LoopSong.load() == 0) {
            park();
            stopAtNextTick.store(true);
            return;
        }
        next = loopEntry();
        v.SongPassCount.fetch_add(1);
    }
    enterEntry(next);
}

int SongPlayer::passesToWrite(bool recordingKept) const {
    // A recording made along with the song lasts as long as the playback did, so the song is
    // repeated to match; a playback that never ran still exports the song once.
    const int passes = e.vars.SongPassCount.load();
    return recordingKept && passes >= 1 ? passes : 1;
}

void SongPlayer::buildSongTrack(int passes) {
    const EngineVars& v = e.vars;
    const PatternStore& s = e.store;
    const TrackMixer& m = e.mixer;
    midi.ResetMidiTrack();
    const int count = songLength();
    const int lastStep = v.PatternLastStep.load();
    std::int64_t delta = 0; // ticks since the last event written
    std::int64_t steps = 0; // steps written so far
    int first = 0;
    for (int pass = 0; pass < passes; ++pass) {
        for (int entry = first; entry < count; ++entry) {
            const int base = (entryPattern(entry) - 1) * StepsPerPattern;
            for (int step = 0; step <= lastStep; ++step) {
                const int row = base + step;
                for (int t = 0; t < Tracks; ++t) {
                    if (IsSet(s.KitCells[row][t])) {
                        midi.append(
                            midi.EncodeNoteOn(delta, m.kitInstrument(t), m.kitVolume(t), 9));
                        delta = 0;
                    }
                    const SynthCell& c = s.SynthCells[row][t];
                    if (IsSet(c)) {
                        const int program = m.synthProgram(t);
                        if (program != midi.LastMidiProgram)
                            midi.append(midi.EncodeProgramChange(program, 0));
                        const std::uint8_t note = NoteOfSynthCell(t, c);
                        midi.append(midi.EncodeNoteOn(delta, note, m.synthVolume(t), 0));
                        midi.PendingNoteOffs.push_back(
                            {static_cast<double>(loadWord(c.length)) + static_cast<double>(steps),
                             note, static_cast<std::int16_t>(t)});
                        delta = 0;
                    }
                }
                ++steps;
                // Released in reverse order of their note-ons.
                auto& pending = midi.PendingNoteOffs;
                for (std::size_t i = pending.size(); i-- > 0;) {
                    if (pending[i].releaseStep < static_cast<double>(steps)) {
                        midi.append(ModMIDI::EncodeNoteOff(delta, pending[i].note, 0, 0));
                        pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
                        delta = 0;
                    }
                }
                delta += TicksPerStep;
            }
        }
        // Closes the pass so that it keeps its full length.
        midi.append(ModMIDI::EncodeNoteOff(delta, m.kitInstrument(0), 0, 9));
        delta = 0;
        first = loopEntry();
    }
    // Notes still sounding when the last pass ends are released with it, latest first, so no
    // note is left hanging in the file.
    auto& pending = midi.PendingNoteOffs;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        midi.append(ModMIDI::EncodeNoteOff(0, it->note, 0, 0));
    pending.clear();
    midi.FinishMidiFile(v.Tempo.load());
}

MidiTrackBytes SongPlayer::midiFileBytes() {
    ModMIDI kept = midi;
    buildSongTrack(passesToWrite(!kept.MidiTake.empty()));
    MidiTrackBytes bytes = midi.fileBytes(kept.MidiTake);
    midi = std::move(kept);
    return bytes;
}

bool SongPlayer::SaveMIDI(const std::string& path) {
    if (path.empty()) return true;
    // The piano window's recording and its builder state are kept aside and put back whole, so
    // it can go on recording as if the export had not happened.
    ModMIDI kept = midi;
    buildSongTrack(passesToWrite(!kept.MidiTake.empty()));
    const bool ok = midi.WriteMidiFile(path, kept.MidiTake);
    midi = std::move(kept);
    return ok;
}

} // namespace steploom
