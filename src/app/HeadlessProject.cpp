/*
 * Loads a project for a command run without a window. The constructor wires the engine to the
 * given clock, or to the member virtual clock when none is given, then builds the wave slots and
 * the project file on top of it. load() reads the file, then records the wave tracks whose samples
 * were not found, and warnMissingSamples() prints them.
 */
#include "app/HeadlessProject.h"

#include <QFileInfo>

#include <cstdio>

namespace steploom {

HeadlessProject::HeadlessProject(SoundBuffers& buffers, TimerService* clock)
    : timers(clock ? *clock : virtualClock), engine(timers, buffers), waveSlots(engine, prompts),
      file(engine, waveSlots, identity) {}

bool ReadProjectForCommand(ProjectFile& file, const QString& path, std::string& error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        error = "no such file: " + path.toStdString();
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        error = "cannot read " + path.toStdString();
        return false;
    }
    // The checks above only give a clearer reason; ReadProject alone decides whether the contents
    // are a usable project.
    if (!file.ReadProject(path, 0)) {
        error = path.toStdString() + " is not a StepLoom project or is damaged";
        return false;
    }
    return true;
}

bool HeadlessProject::load(const QString& path, std::string& error) {
    if (!ReadProjectForCommand(file, path, error)) return false;
    findMissingSamples();
    return true;
}

void HeadlessProject::findMissingSamples() {
    // Cleared first, so a second load keeps no entries from an earlier project.
    missing.clear();
    const auto& stored = file.storedSamples();
    for (int t = 0; t < Tracks; ++t)
        if (stored[t].notFound) missing.push_back({t, stored[t].path});
}

void HeadlessProject::warnMissingSamples() const {
    for (const MissingSample& m : missing)
        std::fprintf(stderr,
                     "steploom: warning: the sample of wave track %d was not found (%s); it "
                     "plays nothing, its triggers are kept\n",
                     m.track + 1, m.storedPath.toStdString().c_str());
}

} // namespace steploom
