// The eight wave slots and the loading and removing of their samples: OpenWaveFile (import,
// drop, the last run's samples; with messages), the project reader's quiet load, the samples a
// project names but that were not found (kept as missing, and located later), the delete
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
#include <vector>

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

    // A project's sample that was not found: the slot keeps `storedPath` and the name it would
    // show, marked missing, without a sound buffer. The track's triggers are not touched.
    void markMissing(int slot, const QString& storedPath);
    // Empties a slot marked missing (the project it came from is gone); a loaded sample stays.
    void forgetMissing(int slot);
    // The slots marked missing, in order.
    std::vector<int> missingSlots() const;

    // After a project load: when samples are missing, one message names each of them (one per
    // line) with OK and "Locate...". Locate shows the sample file dialog; the chosen file fills
    // the missing slot of the same file name (the first missing slot when none has that name),
    // and every other missing sample whose file name is in the chosen folder fills its own slot
    // (locateMissing). The message comes back while samples remain missing and files are found;
    // OK or a cancelled dialog leaves the rest missing. Returns the number of slots filled.
    int offerToLocateMissing();
    // Fills the missing slot `slot` from `file` and every other missing slot whose file name is
    // in the folder of `file`, each keeping the project's volume and frequency; the triggers
    // stay as they are. A file that cannot be used gives the import's message and leaves its
    // slot missing. Sets Modified when a slot was filled. Returns the number of slots filled.
    int locateMissing(int slot, const QString& file);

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
    // Loads `path` into a missing slot with the project's volume and frequency (the mixer's).
    bool fillMissing(int slot, const QString& path, bool quiet);
    void slotChanged(int slot);

    Engine& engine;
    Prompts& prompts;
    ProjectListener* listener = nullptr;
    std::array<WaveSlot, Count> slotTable;
};

} // namespace steploom
