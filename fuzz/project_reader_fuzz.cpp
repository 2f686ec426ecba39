// Fuzzes the project reader: the input becomes a plain project file that is read as a full
// load and as Load Patterns into an engine with recording MIDI and sound buffers.
//
// An input shorter than a project is taken in compact form: its first 57 bytes are the head of
// the file (signature, tempo, instruments, volumes) and the rest is the file from the "File"
// tag on (paths, wave settings, song, optional tail); the cell arrays between, which the reader
// copies without looking at them, are filled in empty with their tags. This keeps the fuzzer
// on the parts that are parsed. A longer input is used as it stands.
//
// The structure check runs first, in memory, as the reader runs it before it loads anything: an
// input it refuses costs microseconds and never reaches the disk. Only a file that passes is
// written and loaded (fully, then as Load Patterns), and a file the check passed must load.
#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectFile.h"
#include "files/ProjectIdentity.h"
#include "files/ProjectLayout.h"
#include "files/WaveSlots.h"
#include "system/Prompts.h"
#include "audio/VirtualTimerService.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace steploom;
using L = ProjectLayout;

namespace {

struct Rig {
    QTemporaryDir dir;
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};
    ScriptedPrompts prompts;
    WaveSlots samples{engine, prompts};
    ProjectIdentity identity;
    ProjectFile file{engine, samples, identity};
    QString path = dir.filePath(QStringLiteral("input.slf"));
    Rig() { SetAppFolder(dir.filePath(QStringLiteral("app"))); }
};

// Builds the file into `file`, whose buffer is kept from input to input: the empty cell arrays
// are laid out once, and only the head and what follows the "File" tag change.
const QByteArray& expand(const std::uint8_t* data, std::size_t size) {
    static QByteArray file;
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (input.size() >= L::RequiredSize) {
        file = input.toByteArray();
        return file;
    }
    if (file.size() < L::PathsTag || file.mid(L::WaveCellsTag, 4) != "Tdat") {
        file = QByteArray(L::PathsTag, '\0');
        file.replace(L::KitCellsTag, 4, "Kdat");
        file.replace(L::SynthCellsTag, 4, "Sdat");
        file.replace(L::WaveCellsTag, 4, "Tdat");
    }
    file.resize(L::PathsTag);
    const qsizetype head = std::min<qsizetype>(input.size(), L::KitCellsTag);
    std::memcpy(file.data(), input.data(), static_cast<std::size_t>(head));
    std::memset(file.data() + head, 0, static_cast<std::size_t>(L::KitCellsTag - head));
    if (input.size() > L::KitCellsTag) file += input.sliced(L::KitCellsTag);
    return file;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Rig rig;
    const QByteArray& file = expand(data, size);
    // The reader looks at no more than a project's size.
    if (!ProjectFile::ValidateProject(
            QByteArrayView(file).first(std::min<qsizetype>(file.size(), L::FileSize))))
        return 0;
    {
        QFile f(rig.path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        f.write(file);
    }
    rig.buffers.log.clear();
    if (!rig.file.ReadProject(rig.path, 0)) __builtin_trap();
    rig.file.ReadProject(rig.path, 97);
    return 0;
}
