#include "app/HeadlessProject.h"

#include "files/ProjectLayout.h"
#include "files/clsZlibWrapper.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstdio>
#include <cstring>
#include <optional>

namespace steploom {

namespace {

// The plain form of the file at `path` (a compressed file is expanded), or nothing.
std::optional<QByteArray> plainFormOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray data = f.read(8 << 20);
    if (!ProjectFile::IsCompressedName(path)) return data;
    if (data.size() < 4) return std::nullopt;
    const auto* b = reinterpret_cast<const unsigned char*>(data.constData());
    const std::uint32_t length = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
    if (length > clsZlibWrapper::MaxFileOriginalSize) return std::nullopt;
    data.remove(0, 4);
    clsZlibWrapper zlib;
    if (zlib.DecompressByteArray(data, length) != 0) return std::nullopt;
    return data;
}

// Paths are stored as Latin-1, or as UTF-8 when Latin-1 cannot hold them.
QString decodeStoredPath(QByteArrayView bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

} // namespace

HeadlessProject::HeadlessProject(SoundBuffers& buffers, TimerService* clock)
    : timers(clock ? *clock : virtualClock), engine(timers, buffers), waveSlots(engine, prompts), file(engine, waveSlots, identity) {}

bool HeadlessProject::load(const QString& path, std::string& error) {
    const QFileInfo info(path);
    if (!info.exists()) {
        error = "no such file: " + path.toStdString();
        return false;
    }
    if (!info.isFile() || !info.isReadable()) {
        error = "cannot read " + path.toStdString();
        return false;
    }
    if (!file.ReadProject(path, 0)) {
        error = path.toStdString() + " is not a StepLoom project or is damaged";
        return false;
    }
    findMissingSamples(path);
    return true;
}

void HeadlessProject::findMissingSamples(const QString& path) {
    missing.clear();
    const std::optional<QByteArray> plain = plainFormOf(path);
    if (!plain || plain->size() < ProjectLayout::RequiredSize) return;
    for (int t = 0; t < Tracks; ++t) {
        const char* field = plain->constData() + ProjectLayout::Paths +
                            std::ptrdiff_t{t} * ProjectLayout::PathField;
        const auto length = static_cast<qsizetype>(strnlen(field, ProjectLayout::PathField));
        if (length > 1 && !waveSlots.slot(t).holdsSample())
            missing.push_back({t, decodeStoredPath(QByteArrayView(field, length))});
    }
}

void HeadlessProject::warnMissingSamples() const {
    for (const MissingSample& m : missing)
        std::fprintf(stderr,
                     "steploom: warning: the sample of wave track %d was not found (%s); the "
                     "track's triggers are left out\n",
                     m.track + 1, m.storedPath.toStdString().c_str());
}

} // namespace steploom
