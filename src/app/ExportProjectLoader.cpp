/*
 * Loads a project file into an engine for an export run with throwaway wave slots and a prompt
 * object that shows nothing. Samples the file marks missing are located again from paths supplied
 * at construction. On the first load only, slots still missing are recorded with their stored
 * paths.
 */
#include "app/ExportProjectLoader.h"

#include "app/HeadlessProject.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "system/Prompts.h"

namespace steploom {

namespace {

// Answers Ok to every message without showing it, so loading never waits on the user.
class QuietPrompts final : public Prompts {
public:
    PromptAnswer message(const std::string&, const std::string&, PromptIcon,
                         PromptButtons) override {
        return PromptAnswer::Ok;
    }
};

} // namespace

ExportProjectLoader::ExportProjectLoader(QString path, std::array<QString, 8> samplePaths)
    : path(std::move(path)), samplePaths(std::move(samplePaths)) {}

bool ExportProjectLoader::load(Engine& engine, std::array<QString, 8>& sampleNames,
                               std::string& error) {
    QuietPrompts prompts;
    WaveSlots waves(engine, prompts);
    ProjectIdentity identity;
    ProjectFile file(engine, waves, identity);
    if (!ReadProjectForCommand(file, path, error)) return false;
    for (int t = 0; t < WaveSlots::Count; ++t) {
        // A missing sample is looked for at the path given for that slot, if there is one.
        if (waves.slot(t).missing && !samplePaths[t].isEmpty())
            waves.locateMissing(t, samplePaths[t]);
        sampleNames[t] = waves.slot(t).holdsSample() ? waves.slot(t).name : QString();
        // Recorded only on the first load, so repeated loads do not list the same slot twice.
        if (!loadedOnce && waves.slot(t).missing)
            missing.push_back({t, file.storedSamples()[t].path});
    }
    loadedOnce = true;
    return true;
}

} // namespace steploom
