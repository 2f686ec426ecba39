/*
 * Prepares every byte a fault handler needs so that, on a crash, the project in memory can be
 * written as a recovery file with plain system calls. The UI thread keeps two double-buffered
 * sections up to date: the sample paths and the project identity. It flips an atomic index only
 * after a buffer is complete. install() takes the single process-wide slot, activeGuard, and saves
 * the previous signal actions for uninstall() to restore. The handler, onFault, writes through
 * writeRecoveryFile(), which is also callable directly and emits the tagged sections in layout
 * order. ReadProjectIdentity parses the trailing identity section back.
 */
#include "app/CrashGuard.h"

#include "engine/Engine.h"
#include "files/PathHelpers.h"
#include "files/ProjectLayout.h"
#include "files/StoredPath.h"
#include "files/WaveSlots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace steploom {

static_assert(std::endian::native == std::endian::little,
              "the project layout is little-endian and is written straight from memory");
// Each cell array must exactly fill the space between its start offset and the next tag. Only then
// does the array, written whole and followed by the next tag, put that tag at its layout offset.
static_assert(sizeof(PatternStore::KitCells) ==
              ProjectLayout::SynthCellsTag - ProjectLayout::KitCells);
static_assert(sizeof(PatternStore::SynthCells) ==
              ProjectLayout::WaveCellsTag - ProjectLayout::SynthCells);
static_assert(sizeof(PatternStore::WaveTriggers) ==
              ProjectLayout::PathsTag - ProjectLayout::WaveCells);
static_assert(CrashGuard::PathField == ProjectLayout::PathField);
static_assert(sizeof(PatternStore::PatternDescriptions) == 1200);
static_assert(sizeof(PatternStore::SongArrangement) == 500);

namespace {

constexpr int FaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t AltStackSize = std::size_t{64} * 1024;

std::atomic<CrashGuard*> activeGuard{nullptr};
// Nothing clears this flag, so only the first fault to reach the handler writes. A later fault, on
// another thread or during the write, goes straight to the default action.
std::atomic_flag writing; // clear: one fault writes the file
// The actions in place before install(), indexed like FaultSignals; uninstall() puts them back.
struct sigaction previous[std::size(FaultSignals)];

// Keeps each written value inside the reader's range, for example a tempo of 300 becomes 240.
int clampTo(int v, int lo, int hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

// Appends to a fixed buffer; no allocation.
struct Section {
    unsigned char bytes[64];
    std::size_t size = 0;
    void tag(const char* t) {
        std::memcpy(bytes + size, t, 4);
        size += 4;
    }
    void byte(int v) { bytes[size++] = static_cast<unsigned char>(v); }
    // Little-endian, low byte first: 300 is written as 0x2C, 0x01.
    void word(int v) {
        bytes[size++] = static_cast<unsigned char>(v & 0xFF);
        bytes[size++] = static_cast<unsigned char>((v >> 8) & 0xFF);
    }
};

// The project file's tags and track settings up to the kit cells ("SLF " to "Kdat").
Section headSection(const EngineVars& vars, const TrackMixer& mixer) {
    Section head;
    head.tag("SLF ");
    head.tag("Tmpo");
    head.byte(clampTo(vars.Tempo.load(), 40, 240));
    head.tag("Kins");
    for (int t = 0; t < Tracks; ++t)
        head.byte(clampTo(mixer.kitInstrument(t), TrackMixer::KitInstrumentMin,
                          TrackMixer::KitInstrumentMax));
    head.tag("Kvol");
    for (int t = 0; t < Tracks; ++t)
        head.byte(clampTo(mixer.kitVolume(t), 0, TrackMixer::VolumeMax));
    head.tag("Sins");
    for (int t = 0; t < Tracks; ++t)
        head.byte(clampTo(mixer.synthProgram(t), 0, 127));
    head.tag("Svol");
    for (int t = 0; t < Tracks; ++t)
        head.byte(clampTo(mixer.synthVolume(t), 0, TrackMixer::VolumeMax));
    head.tag("Kdat");
    return head;
}

// The wave tracks' volumes and frequencies, up to the song list ("Wvol" to "Song").
Section waveSection(const TrackMixer& mixer) {
    Section mid;
    mid.tag("Wvol");
    for (int t = 0; t < Tracks; ++t)
        mid.word(clampTo(mixer.waveVolume(t), 0, TrackMixer::WaveVolumeMax));
    mid.tag("Frqs");
    for (int t = 0; t < Tracks; ++t)
        mid.word(
            clampTo(mixer.waveFrequency(t), TrackMixer::FrequencyMin, TrackMixer::FrequencyMax));
    mid.tag("Song");
    return mid;
}

// A partial write continues from where it stopped. An interrupted call is retried, and a write of
// zero bytes counts as failure so the loop cannot spin forever.
bool writeAll(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The copy includes the NUL that ends constData(). A name too long for the buffer leaves it all
// zeros, which writeRecoveryFile() treats as "no file".
void copyPath(char (&dest)[PATH_MAX], const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.size() < PATH_MAX)
        std::memcpy(dest, encoded.constData(), static_cast<std::size_t>(encoded.size()) + 1);
}

} // namespace

CrashGuard::CrashGuard(const Engine& e, const QString& recoveryPath)
    : engine(e), finalPathText(recoveryPath) {
    // Encoded now, because the handler may not call Qt or allocate.
    copyPath(finalPath, recoveryPath);
    copyPath(tempPath, recoveryPath + QStringLiteral(".part"));
}

CrashGuard::~CrashGuard() {
    // Restores the previous handlers before the alternate stack memory is released.
    uninstall();
    std::free(altStack);
}

QString CrashGuard::DefaultRecoveryPath() {
    return AppFolder() + QStringLiteral("recovery.slf");
}

void CrashGuard::install() {
    CrashGuard* expected = nullptr;
    // Only one guard may be active; a second guard's install() returns without touching the
    // handlers.
    if (!activeGuard.compare_exchange_strong(expected, this)) return;
    // The folder must exist before a fault, since the handler only opens the file.
    QDir().mkpath(QFileInfo(finalPathText).absolutePath());
    // A fault from a stack overflow needs a stack of its own to run the handler on.
    if (!altStack) altStack = std::malloc(AltStackSize);
    if (altStack) {
        stack_t ss{};
        ss.ss_sp = altStack;
        ss.ss_size = AltStackSize;
        // The alternate stack is registered for the thread that calls install().
        sigaltstack(&ss, nullptr);
    }
    struct sigaction sa {};
    sa.sa_handler = &CrashGuard::onFault;
    sigemptyset(&sa.sa_mask);
    // SA_RESETHAND restores the default action on entry, so a fault inside the handler ends the
    // process. SA_NODEFER lets that fault be delivered at once, and SA_ONSTACK runs the handler on
    // the alternate stack.
    sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
    for (std::size_t i = 0; i < std::size(FaultSignals); ++i)
        sigaction(FaultSignals[i], &sa, &previous[i]);
}

void CrashGuard::uninstall() {
    CrashGuard* expected = this;
    // Does nothing unless this guard is the installed one.
    if (!activeGuard.compare_exchange_strong(expected, nullptr)) return;
    for (std::size_t i = 0; i < std::size(FaultSignals); ++i)
        sigaction(FaultSignals[i], &previous[i], nullptr);
}

bool CrashGuard::installed() const {
    return activeGuard.load() == this;
}

void CrashGuard::setSamplePaths(const std::array<QString, SampleSlots>& paths) {
    // Fills the buffer the handler is not reading and publishes it only at the end, so a fault
    // mid-refresh still writes the previous whole section.
    const int next = 1 - activeSection.load();
    char* section = pathSections[next];
    // Zeroing makes free slots and each path's trailing bytes NUL.
    std::memset(section, 0, sizeof(pathSections[next]));
    for (int slot = 0; slot < SampleSlots; ++slot) {
        const QByteArray encoded = EncodeStoredPath(paths[slot]);
        // A path that does not fit its field with a NUL is left out, as the reader skips it.
        if (encoded.size() < PathField)
            std::memcpy(section + static_cast<std::ptrdiff_t>(slot) * PathField,
                        encoded.constData(), static_cast<std::size_t>(encoded.size()));
    }
    activeSection.store(next);
}

void CrashGuard::setProjectIdentity(const QString& path, const QString& title) {
    const int next = 1 - activeIdentity.load();
    char* section = identitySections[next];
    std::size_t size = 0;
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedTitle = title.toUtf8();
    // Any empty or oversized value leaves size at 0, so the handler writes no identity section and
    // the project comes back untitled. The limits keep the section within IdentityMax.
    if (!encodedPath.isEmpty() && encodedPath.size() <= PATH_MAX &&
        encodedTitle.size() <= TitleMax) {
        // Writes a 16-bit little-endian length and then the bytes: a 5-byte title becomes 0x05,
        // 0x00 followed by the title.
        auto put = [&](const QByteArray& bytes) {
            section[size++] = static_cast<char>(bytes.size() & 0xFF);
            section[size++] = static_cast<char>((bytes.size() >> 8) & 0xFF);
            std::memcpy(section + size, bytes.constData(), static_cast<std::size_t>(bytes.size()));
            size += static_cast<std::size_t>(bytes.size());
        };
        std::memcpy(section, "Proj", 4);
        size = 4;
        put(encodedPath);
        put(encodedTitle);
    }
    identitySizes[next] = size;
    activeIdentity.store(next);
}

CrashGuard::Identity CrashGuard::ReadProjectIdentity(const QString& recoveryFile) {
    QFile file(recoveryFile);
    // The identity section starts right after the fixed-size project layout.
    if (!file.open(QIODevice::ReadOnly) || !file.seek(ProjectLayout::FileSize)) return {};
    const QByteArray tail = file.read(static_cast<qint64>(IdentityMax));
    if (tail.size() < 4 || !tail.startsWith("Proj")) return {};
    qsizetype at = 4;
    auto take = [&](QByteArray& out) {
        // Each bound check rejects a truncated or corrupt section instead of reading past the
        // tail.
        if (at + 2 > tail.size()) return false;
        const auto length = static_cast<qsizetype>(static_cast<unsigned char>(tail[at]) |
                                                   static_cast<unsigned char>(tail[at + 1]) << 8);
        at += 2;
        if (at + length > tail.size()) return false;
        out = tail.mid(at, length);
        at += length;
        return true;
    };
    QByteArray path, title;
    // A section with an empty path counts as no identity.
    if (!take(path) || !take(title) || path.isEmpty()) return {};
    return {QFile::decodeName(path), QString::fromUtf8(title)};
}

void CrashGuard::setSamplePaths(const WaveSlots& waveSlots) {
    std::array<QString, SampleSlots> paths;
    for (int slot = 0; slot < SampleSlots; ++slot)
        paths[slot] = waveSlots.slot(slot).path;
    setSamplePaths(paths);
}

void CrashGuard::onFault(int sig) {
    CrashGuard* guard = activeGuard.load();
    // Writes only when the project differs from its file and no other fault has started writing.
    if (guard && guard->engine.modified() && !writing.test_and_set()) guard->writeRecoveryFile();
    // The handler was reset on entry: the signal now takes its default action (core dump).
    std::signal(sig, SIG_DFL);
    // Because the handler was reset, re-raising ends the process with the signal's default action.
    std::raise(sig);
}

bool CrashGuard::writeRecoveryFile() const {
    // A path that did not fit in copyPath() left this buffer empty.
    if (finalPath[0] == 0 || tempPath[0] == 0) return false;
    // O_TRUNC discards a stale ".part" left by an earlier failed write; 0600 keeps the file
    // private to the user.
    const int fd = ::open(tempPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const EngineVars& vars = engine.vars;
    const PatternStore& store = engine.store;
    const Section head = headSection(vars, engine.mixer);
    const Section mid = waveSection(engine.mixer);
    Section lastStep;
    lastStep.tag("Smpo");
    lastStep.word(vars.PatternLastStep.load());
    lastStep.tag("Rmpo");
    Section loop;
    loop.tag("Qmpo");
    loop.word(vars.SongLoopStart.load());
    // Loaded once so the section and its size come from the same buffer even if the UI thread
    // flips it meanwhile.
    const int identity = activeIdentity.load();

    // The && chain stops at the first failed write. fsync runs before the rename, so the final
    // name only ever points to flushed data.
    const bool ok =
        writeAll(fd, head.bytes, head.size) &&
        writeAll(fd, store.KitCells, sizeof(store.KitCells)) && writeAll(fd, "Sdat", 4) &&
        writeAll(fd, store.SynthCells, sizeof(store.SynthCells)) && writeAll(fd, "Tdat", 4) &&
        writeAll(fd, store.WaveTriggers, sizeof(store.WaveTriggers)) && writeAll(fd, "File", 4) &&
        writeAll(fd, pathSections[activeSection.load()], sizeof(pathSections[0])) &&
        writeAll(fd, mid.bytes, mid.size) &&
        writeAll(fd, store.SongArrangement, sizeof(store.SongArrangement)) &&
        writeAll(fd, lastStep.bytes, lastStep.size) &&
        writeAll(fd, store.PatternDescriptions, sizeof(store.PatternDescriptions)) &&
        writeAll(fd, loop.bytes, loop.size) &&
        writeAll(fd, identitySections[identity], identitySizes[identity]) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        ::unlink(tempPath);
        return false;
    }
    // rename replaces any earlier recovery file in one step; until then the previous one stays
    // intact.
    return ::rename(tempPath, finalPath) == 0;
}

} // namespace steploom
