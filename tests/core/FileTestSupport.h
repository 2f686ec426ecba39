// Shared fixtures of the file tests: a complete project in memory (engine, recording MIDI and
// sound buffers, scripted prompts, wave samples, project identity and file), WAV bytes made in
// code, and small file helpers. UI-thread objects, one per test.
#pragma once

#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/ProjectListener.h"
#include "files/WaveSlots.h"
#include "system/Prompts.h"
#include "midi/RecordingMidiOut.h"
#include "audio/VirtualTimerService.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

namespace steploom::test {

struct WavShape {
    std::uint32_t rate = 44100;
    std::uint16_t channels = 1;
    std::uint16_t bits = 16;
    std::uint16_t formatTag = 1;
    std::uint32_t frames = 64;
    std::uint32_t fmtSize = 16; // declared size of "fmt " (16: no extra-size field)
};

inline void appendLe(QByteArray& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// RIFF/WAVE bytes: "fmt " then "data" holding a ramp.
inline QByteArray makeWav(const WavShape& w = {}) {
    const std::uint32_t blockAlign = w.channels * w.bits / 8;
    const std::uint32_t dataSize = w.frames * blockAlign;
    QByteArray fmt;
    appendLe(fmt, w.formatTag, 2);
    appendLe(fmt, w.channels, 2);
    appendLe(fmt, w.rate, 4);
    appendLe(fmt, w.rate * blockAlign, 4);
    appendLe(fmt, blockAlign, 2);
    appendLe(fmt, w.bits, 2);
    fmt.resize(w.fmtSize, '\0');
    QByteArray out("RIFF");
    appendLe(out, 4 + 8 + w.fmtSize + (w.fmtSize & 1) + 8 + dataSize, 4);
    out.append("WAVEfmt ");
    appendLe(out, w.fmtSize, 4);
    out.append(fmt);
    if (w.fmtSize & 1) out.append('\0');
    out.append("data");
    appendLe(out, dataSize, 4);
    for (std::uint32_t i = 0; i < dataSize; ++i)
        out.append(static_cast<char>(i * 7));
    return out;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class CountingListener : public ProjectListener {
public:
    int resets = 0;
    int lastBeatLength = -1;
    void projectReset() override { ++resets; }
    void beatLengthSelected(int lastStep) override { lastBeatLength = lastStep; }
};

// One project with everything it talks to replaced by recorders. The app folder points into
// the rig's own temporary folder.
struct ProjectRig {
    QTemporaryDir dir;
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    std::shared_ptr<RecordingMidiOut::Log> midi = std::make_shared<RecordingMidiOut::Log>();
    ScriptedPrompts prompts;
    WaveSlots samples{engine, prompts};
    ProjectIdentity identity;
    ProjectFile file{engine, samples, identity};
    CountingListener listener;

    ProjectRig() {
        engine.MidiOut.attach(std::make_unique<RecordingMidiOut>(midi));
        SetAppFolder(dir.filePath(QStringLiteral("app")));
        SetDialogFolder(dir.filePath(QStringLiteral("dialogs")));
        samples.setListener(&listener);
        file.setListener(&listener);
    }
    ~ProjectRig() {
        SetAppFolder(QString());
        SetDialogFolder(QString());
    }

    QString path(const QString& name) const { return dir.filePath(name); }

    // A sample file in the rig's folder.
    QString wav(const QString& name, const WavShape& shape = {}) {
        const QString p = path(name);
        writeBytes(p, makeWav(shape));
        return p;
    }
};

} // namespace steploom::test
