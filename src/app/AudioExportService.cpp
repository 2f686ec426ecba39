/*
 * Builds an audio export job that renders a snapshot of the project rather than the live one.
 * prepareAudioExport writes the project's plain form into a temporary folder, collects the paths
 * of the wave slots that hold samples, and turns the dialog's choices into AudioExportOptions.
 * AudioExport then prepares from that copy through ExportProjectLoader. The returned Job owns both
 * the temporary folder and the renderer and forwards every call to the renderer.
 */
#include "app/AudioExportService.h"

#include "app/ExportProjectLoader.h"
#include "engine/Engine.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/WaveSlots.h"
#include "song/AudioExport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace steploom {

namespace {

class Job final : public ExportAudioJob {
public:
    Job(std::unique_ptr<QTemporaryDir> copy, std::unique_ptr<AudioExport> render)
        : copy(std::move(copy)), render(std::move(render)) {}
    bool run(std::string& error) override { return render->run(error); }
    void cancel() override { render->cancel(); }
    bool cancelled() const override { return render->cancelled(); }
    double progress() const override { return render->progress(); }
    QStringList files() const override { return render->files(); }

private:
    // Declared before render, so render is destroyed first and the copied project outlives it;
    // QTemporaryDir deletes its folder when destroyed.
    std::unique_ptr<QTemporaryDir> copy; // the project as it was when the export began
    std::unique_ptr<AudioExport> render;
};

} // namespace

AudioExportService::AudioExportService(const ProjectFile& file, const WaveSlots& samples,
                                       const Engine& engine, const ProjectIdentity& identity,
                                       std::string soundFont)
    : file(file), samples(samples), engine(engine), identity(identity),
      soundFont(std::move(soundFont)) {}

QString AudioExportService::projectPath() const { return identity.ProjectPath; }

std::unique_ptr<ExportAudioJob> AudioExportService::prepareAudioExport(
    const ExportAudioChoice& choice, std::string& error) {
    // The project as it is now: later edits go on in the window while the copy renders.
    const std::optional<QByteArray> plain = file.plainForm();
    // The plain form is absent when a sample path cannot be stored, so no copy is made and no job
    // is returned.
    if (!plain) {
        error = "A sample path of the project is too long to export it.";
        return nullptr;
    }
    auto copy = std::make_unique<QTemporaryDir>();
    const QString path = copy->filePath(QStringLiteral("project.slf"));
    QFile out(path);
    // Short-circuit order matters: an invalid temporary folder is never opened, and a short write
    // counts as a failure like a failed open.
    if (!copy->isValid() || !out.open(QIODevice::WriteOnly) || out.write(*plain) != plain->size()) {
        error = "Unable to copy the project for the export.";
        return nullptr;
    }
    // Closing flushes the file before the loader reads it back from the same path.
    out.close();
    // Slots without a sample keep an empty path, which the loader treats as nothing to relocate.
    std::array<QString, 8> paths;
    for (int t = 0; t < WaveSlots::Count; ++t)
        if (samples.slot(t).holdsSample()) paths[t] = samples.slot(t).path;

    AudioExportOptions o;
    o.song = choice.song;
    // The pattern shown by the engine at this moment, not one chosen in the dialog.
    o.pattern = engine.displayedPattern();
    o.passes = choice.passes;
    o.format = choice.format;
    o.sampleRate = choice.sampleRate;
    o.output = choice.output;
    o.stems = choice.stems;
    const QFileInfo info(choice.output);
    // Stems go beside the output file, named after it: "/music/beat.final.wav" gives the folder
    // "/music" and the prefix "beat.final - ".
    o.stemsFolder = info.absolutePath();
    o.stemsPrefix = info.completeBaseName() + QStringLiteral(" - ");
    o.soundFont = soundFont;
    auto render = std::make_unique<AudioExport>(o);
    ExportProjectLoader loader(path, paths);
    if (!render->prepare(loader, error)) {
        // Only the empty-song error is reworded; any other error from prepare is passed on as
        // AudioExport set it.
        if (error == AudioExport::NoSong)
            error = "The song is empty: export the current pattern instead.";
        return nullptr;
    }
    return std::make_unique<Job>(std::move(copy), std::move(render));
}

} // namespace steploom
