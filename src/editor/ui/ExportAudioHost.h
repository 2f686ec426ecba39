// What the Export Audio dialog asks of the program: the render itself lives below the windows
// (AudioExport), so the program hands the dialog a job for the choices made, built from the
// project as it is at that moment.
#pragma once

#include "audio/AudioFileWriter.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>

namespace steploom {

struct ExportAudioChoice {
    bool song = true; // else the current pattern
    int passes = 1;
    AudioFileFormat format = AudioFileFormat::Wav16;
    int sampleRate = 44100;
    bool stems = false; // beside the mix, named after it and the track
    QString output;
};

// One export, made on the UI thread, run on a worker.
class ExportAudioJob {
public:
    virtual ~ExportAudioJob() = default;
    // Worker thread: renders and writes; false with a one-line reason (no file left then).
    virtual bool run(std::string& error) = 0;
    // Any thread.
    virtual void cancel() = 0;
    virtual bool cancelled() const = 0;
    virtual double progress() const = 0;
    // The files the export writes, the mix first.
    virtual QStringList files() const = 0;
};

class ExportAudioHost {
public:
    virtual ~ExportAudioHost() = default;
    // The project's file ("" while untitled): the export's default folder and name.
    virtual QString projectPath() const = 0;
    // UI thread: a job for `choice` on a copy of the project as it is now; nothing, with a
    // one-line reason in `error`, when it cannot be made.
    virtual std::unique_ptr<ExportAudioJob> prepareAudioExport(const ExportAudioChoice& choice,
                                                               std::string& error) = 0;
};

} // namespace steploom
