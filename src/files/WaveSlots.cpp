/*
 * Keeps the eight wave slots' names and paths and moves samples in and out of them. Every load
 * goes through load(): it decodes the file first, then replaces the slot's buffer in the engine
 * and records the path and display name. The callers differ in what follows. OpenWaveFile shows
 * messages and resets the mixer controls. loadForProject stays silent. fillMissing restores the
 * volume and frequency the mixer kept. Missing slots keep their stored path until locateMissing or
 * offerToLocateMissing fills them from a chosen file and its folder. Each change to a slot is
 * reported to the listener, when one is set.
 */
#include "files/WaveSlots.h"

#include "engine/Engine.h"
#include "files/FileDialogKind.h"
#include "files/PathHelpers.h"
#include "files/SampleDecoder.h"
#include "files/ShowFileDialog.h"
#include "system/Prompts.h"

#include <QFileInfo>

#include <algorithm>

namespace steploom {

namespace {

// The name a slot shows: the file name without its last four characters (".wav", ".ogg",
// ".aif"); the five-letter extensions of the other sample files go whole.
QString displayName(const QString& path) {
    const QString file = FileNameOf(path);
    const bool longExtension = file.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive) ||
                               file.endsWith(QLatin1String(".aiff"), Qt::CaseInsensitive);
    // "Kick.FLAC" loses five characters and gives "Kick"; "snare.wav" gives "snare"; a name
    // shorter than its cut, such as "ab", gives an empty string.
    return file.left(std::max<qsizetype>(0, file.size() - (longExtension ? 5 : 4)));
}

} // namespace

WaveSlots::WaveSlots(Engine& engine, Prompts& prompts) : engine(engine), prompts(prompts) {}

const WaveSlot& WaveSlots::slot(int i) const {
    // An index out of range is clamped rather than refused: slot(9) returns slot 7, slot(-1)
    // returns slot 0.
    return slotTable[static_cast<std::size_t>(std::clamp(i, 0, Count - 1))];
}

void WaveSlots::slotChanged(int slot) {
    // No listener until setListener is called; changes then go unreported.
    if (listener) listener->waveSlotChanged(slot);
}

WaveSlots::LoadResult WaveSlots::load(const QString& path, int slot, int* sampleRate,
                                      std::string* refusal) {
    // A file that cannot be decoded changes nothing: the slot keeps the sample it had.
    PcmSound sound;
    // Decoding happens before any buffer is touched, so a refused file leaves the old buffer and
    // slot as they were.
    const SampleDecodeResult decoded = SampleDecoder::decodeFile(path, sound);
    if (!decoded.ok()) {
        if (refusal) *refusal = decoded.reasonLine();
        return LoadResult::CheckFailed;
    }
    // The old buffer goes first, whether or not the new one can be made.
    engine.buffers.release(slot);
    // After a failed buffer the slot keeps its old name, path and missing flag, but its old buffer
    // is already gone.
    if (!engine.buffers.load(slot, sound)) return LoadResult::BufferFailed;
    // `slot` is not range-checked here; every caller checks it or takes it from missingSlots.
    WaveSlot& s = slotTable[static_cast<std::size_t>(slot)];
    s.path = path;
    s.name = displayName(path);
    s.missing = false;
    if (sampleRate) *sampleRate = sound.sampleRate;
    slotChanged(slot);
    return LoadResult::Loaded;
}

bool WaveSlots::OpenWaveFile(const QString& path, int slot) {
    return openWaveFileResult(path, slot) == LoadResult::Loaded;
}

WaveSlots::LoadResult WaveSlots::openWaveFileResult(const QString& path, int slot) {
    // An index outside 0..7 counts as CheckFailed, and no message is shown for it.
    if (slot < 0 || slot >= Count) return LoadResult::CheckFailed;
    int rate = 0;
    std::string refusal;
    const LoadResult result = load(path, slot, &rate, &refusal);
    switch (result) {
    case LoadResult::CheckFailed: {
        // The second line tells why a file that could be read was refused.
        std::string text = "Unable to open the file " + FileNameOf(path).toStdString();
        if (!refusal.empty()) text += "\n" + refusal;
        prompts.message(text, MessageTitle, PromptIcon::Warning);
        return result;
    }
    case LoadResult::BufferFailed:
        prompts.message("Unable to create sound buffer.", MessageTitle, PromptIcon::Warning);
        return result;
    case LoadResult::Loaded:
        break;
    }
    TrackMixer& mixer = engine.mixer;
    mixer.setWaveVolume(slot, TrackMixer::DefaultVolume);
    mixer.setWaveFrequency(
        slot, std::clamp(rate / 10, TrackMixer::FrequencyMin, TrackMixer::FrequencyMax));
    mixer.setWaveControlsEnabled(slot, true);
    engine.markModified();
    return LoadResult::Loaded;
}

bool WaveSlots::loadForProject(const QString& path, int slot) {
    if (slot < 0 || slot >= Count) return false;
    // Null outputs: no rate and no refusal text are collected, and nothing is shown.
    return load(path, slot, nullptr, nullptr) == LoadResult::Loaded;
}

void WaveSlots::markMissing(int slot, const QString& storedPath) {
    if (slot < 0 || slot >= Count) return;
    // The buffer is released, but the track's triggers are left for the sample's return.
    engine.buffers.release(slot);
    WaveSlot& s = slotTable[static_cast<std::size_t>(slot)];
    s.path = storedPath;
    s.name = displayName(storedPath);
    s.missing = true;
    slotChanged(slot);
}

void WaveSlots::forgetMissing(int slot) {
    // A slot that holds a loaded sample is left alone.
    if (slot < 0 || slot >= Count || !slotTable[static_cast<std::size_t>(slot)].missing) return;
    slotTable[static_cast<std::size_t>(slot)] = WaveSlot{};
    slotChanged(slot);
}

std::vector<int> WaveSlots::missingSlots() const {
    std::vector<int> out;
    for (int i = 0; i < Count; ++i)
        if (slotTable[static_cast<std::size_t>(i)].missing) out.push_back(i);
    return out;
}

bool WaveSlots::fillMissing(int slot, const QString& path, bool quiet) {
    std::string refusal;
    const LoadResult result = load(path, slot, nullptr, &refusal);
    if (result != LoadResult::Loaded) {
        if (!quiet) {
            std::string text = "Unable to open the file " + FileNameOf(path).toStdString();
            if (!refusal.empty()) text += "\n" + refusal;
            // A buffer failure replaces the whole text, including the file name and refusal line.
            if (result == LoadResult::BufferFailed) text = "Unable to create sound buffer.";
            prompts.message(text, MessageTitle, PromptIcon::Warning);
        }
        return false;
    }
    // The project's volume and frequency, which the mixer kept while the sample was missing;
    // a fresh buffer plays at full volume and its file's own rate until told otherwise.
    TrackMixer& mixer = engine.mixer;
    // The mixer's volume v becomes v × 60 − 6000 for the buffer (100 gives 0, 50 gives −3000), and
    // its frequency is multiplied by ten (2205 gives 22050).
    engine.buffers.setVolume(slot, mixer.waveVolume(slot) * 60 - 6000);
    engine.buffers.setFrequency(slot, mixer.waveFrequency(slot) * 10);
    mixer.setWaveControlsEnabled(slot, true);
    return true;
}

int WaveSlots::locateMissing(int slot, const QString& file) {
    if (slot < 0 || slot >= Count || !slotTable[static_cast<std::size_t>(slot)].missing) return 0;
    // The chosen file's own slot reports failures; the slots filled from its folder below do not.
    int filled = fillMissing(slot, file, false) ? 1 : 0;
    const QString folder = QFileInfo(file).absolutePath() + QLatin1Char('/');
    // missingSlots is read after the first fill, so a slot just filled is no longer listed.
    for (const int other : missingSlots()) {
        const QString candidate =
            folder + FileNameOf(slotTable[static_cast<std::size_t>(other)].path);
        // Each slot tries the file of its own stored name in the chosen folder; files that are
        // absent or refused are passed over quietly.
        if (FileExists(candidate) && fillMissing(other, candidate, true)) ++filled;
    }
    if (filled > 0) engine.markModified();
    return filled;
}

int WaveSlots::offerToLocateMissing() {
    int filled = 0;
    // The message returns while each round fills at least one slot and samples remain missing.
    for (;;) {
        const std::vector<int> missing = missingSlots();
        if (missing.empty()) return filled;
        std::string text = missing.size() == 1
                               ? "This sample was not found; its steps are kept:"
                               : "These samples were not found; their steps are kept:";
        for (const int t : missing)
            text += "\nWave track " + std::to_string(t + 1) + ": " +
                    slotTable[static_cast<std::size_t>(t)].path.toStdString();
        // Only the Locate answer goes on; OK or closing the message ends the offer.
        if (prompts.message(text, MessageTitle, PromptIcon::Warning, PromptButtons::OkLocate) !=
            PromptAnswer::Locate)
            return filled;
        const FileDialogResult chosen = ShowFileDialog(prompts, FileDialogKind::ImportSample);
        if (!chosen.ok) return filled;
        const QString file = QString::fromStdString(chosen.path);
        // The chosen file is the sample of the same name; any file goes to the first one.
        int target = missing.front();
        for (const int t : missing)
            if (FileNameOf(slotTable[static_cast<std::size_t>(t)].path)
                    .compare(FileNameOf(file), Qt::CaseInsensitive) == 0) {
                target = t;
                break;
            }
        const int now = locateMissing(target, file);
        filled += now;
        // A round that fills nothing stops the loop, so the same unchanged message does not come
        // back.
        if (now == 0) return filled;
    }
}

void WaveSlots::deleteSample(int slot) {
    if (slot < 0 || slot >= Count) return;
    // Playback stops before the triggers are cleared under it.
    if (engine.transport.playing()) engine.transport.stop();
    WaveSlot& s = slotTable[static_cast<std::size_t>(slot)];
    s = WaveSlot{};
    TrackMixer& mixer = engine.mixer;
    mixer.setWaveVolume(slot, TrackMixer::DefaultVolume);
    mixer.setWaveFrequency(slot, TrackMixer::DefaultFrequency);
    mixer.setWaveControlsEnabled(slot, false);
    engine.buffers.release(slot);
    // Clears this track's column in every row of the pattern store.
    for (int row = 0; row < Rows; ++row)
        storeWord(engine.store.WaveTriggers[row][slot], WaveCell{0});
    engine.markModified();
    slotChanged(slot);
}

void WaveSlots::DropSamples(int startSlot, const QStringList& files) {
    if (startSlot < 0) return;
    int slot = startSlot;
    for (const QString& file : files) {
        // Files beyond slot 7 are dropped: a start of 6 with three files fills slots 6 and 7 only.
        if (slot >= Count) break;
        // A refused file still uses up its slot and shows its message; the next file goes to the
        // following slot.
        OpenWaveFile(file, slot++);
    }
}

} // namespace steploom
