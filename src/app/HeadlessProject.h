// One project loaded for a headless command: an engine on the given clock (a virtual one when
// none is given), its wave slots and the project file, with the samples going to the sound
// buffers the command passes in.
// Main thread.
#pragma once

#include "app/StderrPrompts.h"
#include "engine/Engine.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "audio/VirtualTimerService.h"

#include <QString>

#include <string>
#include <vector>

namespace steploom {

// Reads the project at `path` into `file` for a command that works without a window: false
// with a one-line reason in `error` (no such file, unreadable, not a project or damaged).
bool ReadProjectForCommand(ProjectFile& file, const QString& path, std::string& error);

class HeadlessProject {
public:
    struct MissingSample {
        int track;
        QString storedPath;
    };

    explicit HeadlessProject(SoundBuffers& buffers, TimerService* clock = nullptr);

    // Full load of the project at `path`. False with a one-line reason in `error`.
    bool load(const QString& path, std::string& error);

    // Wave tracks whose sample the reader looked for and could not load: they play nothing, and
    // keep their stored path and triggers, as in the program itself. A path field the reader
    // skips whole (one character, or no end) is not among them.
    const std::vector<MissingSample>& missingSamples() const { return missing; }
    // One warning line on stderr for each of them.
    void warnMissingSamples() const;

    VirtualTimerService virtualClock;
    TimerService& timers;
    Engine engine;
    StderrPrompts prompts;
    ProjectIdentity identity;
    WaveSlots waveSlots;
    ProjectFile file;

private:
    void findMissingSamples();

    std::vector<MissingSample> missing;
};

} // namespace steploom
