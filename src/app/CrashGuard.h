// Saves the work of a crashing program: handlers for SIGSEGV, SIGBUS, SIGILL, SIGFPE and
// SIGABRT write the project in memory, in the plain project file layout, to a recovery file in
// the user's data folder, then let the signal end the process as it would have.
//
// How the handler stays safe: it only calls async-signal-safe functions (open, write, fsync,
// close, rename, signal, raise) and allocates nothing. Everything that needs Qt or memory is
// prepared beforehand on the UI thread: the file names (encoded at construction) and the
// sample-path section, refreshed through setSamplePaths() after the wave slots change (the
// program checks every two seconds; double-buffered, so a crash during a refresh still finds a
// whole section). All
// other sections are written straight from the engine: the cell arrays, descriptions and song
// list are kept in memory in the exact file layout, and the tempo, instruments, volumes and
// frequencies are single words, clamped to their valid ranges so that the file always passes
// the reader's check. The file is written under a temporary name and renamed when complete, so
// a second fault during the write never leaves a half file behind. Nothing is written while
// the project is unmodified: the file on disk holds the same.
//
// Which file the project belongs to follows the last section of the project layout, where the
// project reader stops: the tag "Proj", then the path (16-bit little-endian byte count, the
// bytes in the file system's encoding) and the title (the same, UTF-8). A project that was
// never saved writes no such section; files without it (also those of earlier versions) come
// back untitled. Like the sample paths it is prepared on the UI thread (setProjectIdentity,
// double-buffered).
//
// One guard is installed per process. install()/uninstall(), setSamplePaths() and
// setProjectIdentity() are for the UI thread; the handler runs on whichever thread faulted.
#pragma once

#include <QString>

#include <array>
#include <atomic>
#include <climits>
#include <cstddef>

namespace steploom {

class Engine;
class WaveSlots;

class CrashGuard {
public:
    static constexpr int PathField = 260;
    static constexpr int SampleSlots = 8;

    explicit CrashGuard(const Engine& engine, const QString& recoveryPath = DefaultRecoveryPath());
    ~CrashGuard();
    CrashGuard(const CrashGuard&) = delete;
    CrashGuard& operator=(const CrashGuard&) = delete;

    // AppFolder + "recovery.slf" (~/.local/share/Tonnika/StepLoom/recovery.slf).
    static QString DefaultRecoveryPath();

    void install();
    void uninstall();
    bool installed() const;

    // The paths of wave slots 0..7 (empty for a free slot), as the project file stores them.
    void setSamplePaths(const std::array<QString, SampleSlots>& paths);
    // The same, read from the wave slots.
    void setSamplePaths(const WaveSlots& waveSlots);

    // The path and title of the project's file; empty for an untitled project. A path or title
    // too long for its section leaves the project untitled in the recovery file.
    void setProjectIdentity(const QString& path, const QString& title);

    // Writes the recovery file now exactly as the handler does (async-signal-safe), whether or
    // not the project is modified. True when the whole file was written.
    bool writeRecoveryFile() const;

    // The project's path and title kept in a recovery file; both empty when the file has none
    // (an untitled project, a file of an earlier version) or cannot be read.
    struct Identity {
        QString path, title;
    };
    static Identity ReadProjectIdentity(const QString& recoveryFile);

    QString recoveryPath() const { return finalPathText; }

private:
    static void onFault(int sig);

    const Engine& engine;
    QString finalPathText;
    char finalPath[PATH_MAX] = {};
    char tempPath[PATH_MAX] = {};
    char pathSections[2][PathField * SampleSlots] = {};
    std::atomic<int> activeSection{0};
    static constexpr int TitleMax = 1024;
    static constexpr std::size_t IdentityMax = 4 + 2 + PATH_MAX + 2 + TitleMax;
    char identitySections[2][IdentityMax] = {};
    std::size_t identitySizes[2] = {};
    std::atomic<int> activeIdentity{0};
    void* altStack = nullptr;
};

} // namespace steploom
