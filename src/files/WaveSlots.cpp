#include "files/WaveSlots.h"

#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/SampleDecoder.h"
#include "system/Prompts.h"

#include <algorithm>

namespace steploom {

WaveSlots::WaveSlots(Engine& engine, Prompts& prompts) : engine(engine), prompts(prompts) {}

const WaveSlot& WaveSlots::slot(int i) const {
    return slotTable[static_cast<std::size_t>(std::clamp(i, 0, Count - 1))];
}

void WaveSlots::slotChanged(int slot) {
    if (listener) listener->waveSlotChanged(slot);
}

WaveSlots::LoadResult WaveSlots::load(const QString& path, int slot, int* sampleRate,
                                      std::string* refusal) {
    // A file that cannot be decoded changes nothing: the slot keeps the sample it had.
    PcmSound sound;
    const SampleDecodeResult decoded = SampleDecoder::decodeFile(path, sound);
    if (!decoded.ok()) {
        if (refusal) *refusal = decoded.reasonLine();
        return LoadResult::CheckFailed;
    }
    // The old buffer goes first, whether or not the new one can be made.
    engine.buffers.release(slot);
    if (!engine.buffers.load(slot, sound)) return LoadResult::BufferFailed;
    WaveSlot& s = slotTable[static_cast<std::size_t>(slot)];
    s.path = path;
    const QString file = FileNameOf(path);
    // The name drops the last four characters (".wav", ".ogg", ".aif"); the five-letter
    // extensions of the other sample files go whole.
    const bool longExtension = file.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive) ||
                               file.endsWith(QLatin1String(".aiff"), Qt::CaseInsensitive);
    s.name = file.left(std::max<qsizetype>(0, file.size() - (longExtension ? 5 : 4)));
    if (sampleRate) *sampleRate = sound.sampleRate;
    slotChanged(slot);
    return LoadResult::Loaded;
}

bool WaveSlots::OpenWaveFile(const QString& path, int slot) {
    return openWaveFileResult(path, slot) == LoadResult::Loaded;
}

WaveSlots::LoadResult WaveSlots::openWaveFileResult(const QString& path, int slot) {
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
    return load(path, slot, nullptr, nullptr) == LoadResult::Loaded;
}

void WaveSlots::deleteSample(int slot) {
    if (slot < 0 || slot >= Count) return;
    if (engine.transport.playing()) engine.transport.stop();
    WaveSlot& s = slotTable[static_cast<std::size_t>(slot)];
    s.name.clear();
    s.path.clear();
    TrackMixer& mixer = engine.mixer;
    mixer.setWaveVolume(slot, TrackMixer::DefaultVolume);
    mixer.setWaveFrequency(slot, TrackMixer::DefaultFrequency);
    mixer.setWaveControlsEnabled(slot, false);
    engine.buffers.release(slot);
    for (int row = 0; row < Rows; ++row)
        storeWord(engine.store.WaveTriggers[row][slot], WaveCell{0});
    engine.markModified();
    slotChanged(slot);
}

void WaveSlots::DropSamples(int startSlot, const QStringList& files) {
    if (startSlot < 0) return;
    int slot = startSlot;
    for (const QString& file : files) {
        if (slot >= Count) break;
        OpenWaveFile(file, slot++);
    }
}

} // namespace steploom
