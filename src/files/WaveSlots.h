// The eight wave slots and the loading and removing of their samples: OpenWaveFile (import,
// drop, the last run's samples; with messages), the project reader's quiet load, the delete
// command and DropSamples. A load decodes the file (SampleDecoder), replaces the slot's sound
// buffer, and sets the slot's controls through the TrackMixer (whose setters act only on a changed
// value, so a new buffer keeps its own full volume and rate when the control already holds the
// value). UI thread.
#pragma once

#include "files/ProjectListener.h"
#include "files/WaveSlot.h"

#include <QString>
#include <QStringList>

#include <array>
#include <string>

namespace steploom {

class Engine;
class Prompts;

class WaveSlots {
public:
    static constexpr int Count = 8;
    static constexpr const char* MessageTitle = "Tonnika - StepLoom";

    WaveSlots(Engine& engine, Prompts& prompts);

    void setListener(ProjectListener* l) { listener = l; }

    const WaveSlot& slot(int i) const;

    // Loads the sample at `path` into slot `slot` (0..7). On a file that cannot be decoded:
    // "Unable to open the file " + its name, on a second line why ("unsupported format: ..."
    // or "file is damaged: ...") when the file could be read; the slot unchanged. When the sound
    // buffer cannot be made: "Unable to create sound buffer.", the slot keeps name and path but has
    // no buffer. On success: name and path, volume 100 and frequency rate / 10 (limited to
    // 100..4800), controls enabled, Modified. Returns true on success.
    bool OpenWaveFile(const QString& path, int slot);

    // What a load came to.
    enum class LoadResult { Loaded, CheckFailed, BufferFailed };
    // OpenWaveFile, telling a file that is missing or no usable sample (CheckFailed) from a sound
    // buffer the device refused (BufferFailed).
    LoadResult openWaveFileResult(const QString& path, int slot);

    // The project reader's load: the same decoding and buffer, name and path on success, no
    // message and no control change. False when the check or the buffer fails (a failed
    // buffer leaves the slot without one, as OpenWaveFile does).
    bool loadForProject(const QString& path, int slot);

    // The delete command: stops playback, empties the slot, volume 100 and frequency 2205 with
    // their controls disabled, releases the buffer, clears the track's triggers in all 1600
    // rows and sets Modified.
    void deleteSample(int slot);

    // Files dropped on a slot: the first into `startSlot`, the next into the following slot,
    // while the slot is at most 7; the rest are ignored.
    void DropSamples(int startSlot, const QStringList& files);

private:
    // `refusal`: why a readable file was refused ("unsupported format: ...").
    LoadResult load(const QString& path, int slot, int* sampleRate, std::string* refusal);
    void slotChanged(int slot);

    Engine& engine;
    Prompts& prompts;
    ProjectListener* listener = nullptr;
    std::array<WaveSlot, Count> slotTable;
};

} // namespace steploom
