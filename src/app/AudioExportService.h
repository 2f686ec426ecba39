// The program's side of the Export Audio dialog (ExportAudioHost): a job for the dialog's
// choices on a private copy of the project as it is when Export is pressed (its plain form in a
// temporary folder, and the sample files the window plays), rendered by AudioExport. The
// current pattern is the one the main window shows.
// UI thread; the jobs run on the dialog's worker.
#pragma once

#include "editor/ui/ExportAudioHost.h"

#include <string>

namespace steploom {

class Engine;
class ProjectFile;
class ProjectIdentity;
class WaveSlots;

class AudioExportService final : public ExportAudioHost {
public:
    AudioExportService(const ProjectFile& file, const WaveSlots& samples, const Engine& engine,
                       const ProjectIdentity& identity, std::string soundFont);

    QString projectPath() const override;
    std::unique_ptr<ExportAudioJob> prepareAudioExport(const ExportAudioChoice& choice,
                                                       std::string& error) override;

private:
    const ProjectFile& file;
    const WaveSlots& samples;
    const Engine& engine;
    const ProjectIdentity& identity;
    const std::string soundFont;
};

} // namespace steploom
