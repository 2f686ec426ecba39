// Loads a project file into the engines of an audio export (the ProjectLoader of AudioExport):
// the program's project reader, asking nothing. A wave track whose sample is not found is
// filled from `samplePaths` when one is given for it: the files the window's project plays,
// when the export renders a private copy of that project.
// The thread that owns the project's cells (the main or UI thread).
#pragma once

#include "song/ExportPart.h"

#include <QString>

#include <array>
#include <vector>

namespace steploom {

class ExportProjectLoader final : public ProjectLoader {
public:
    struct MissingSample {
        int track;
        QString storedPath;
    };

    explicit ExportProjectLoader(QString path, std::array<QString, 8> samplePaths = {});

    bool load(Engine& engine, std::array<QString, 8>& sampleNames, std::string& error) override;

    // Wave tracks whose sample was not found (at the first load): they play nothing.
    const std::vector<MissingSample>& missingSamples() const { return missing; }

private:
    const QString path;
    const std::array<QString, 8> samplePaths;
    std::vector<MissingSample> missing;
    bool loadedOnce = false;
};

} // namespace steploom
