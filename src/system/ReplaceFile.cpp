/*
 * Implements ReplacementFile and the helpers built on it. open() creates the temporary file from
 * the target's name, write() appends through the descriptor, and commit() sets the mode, syncs,
 * closes, renames and syncs the folder, in that order. discard() and the destructor undo an
 * unfinished save. MoveFileIntoPlace tries a plain rename of the finished file first and falls
 * back to a ReplacementFile copy.
 */
#include "system/ReplaceFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace steploom {

namespace {

// write may take only part of the buffer, so the loop advances past what was written. EINTR
// retries, and a zero-byte write counts as failure so the loop cannot spin forever.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// For "songs/a.wav" this gives "songs", for "/a.wav" it gives "/", and for a bare "a.wav" it gives
// ".".
std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Makes a rename in `folder` durable; a folder that cannot be synced is no failure of the save.
void syncFolder(const std::string& folder) {
    const int d = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return;
    ::fsync(d);
    ::close(d);
}

} // namespace

unsigned NewFileMode() {
    // The umask as the kernel reports it, which reads it without changing it (umask() would
    // change it for every thread for a moment).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The field is octal: "Umask:\t0022" parses (stoul skips the tab) to 022, giving 0666 &
        // ~022 = 0644.
        if (line.rfind("Umask:", 0) == 0)
            return 0666u & ~static_cast<unsigned>(std::stoul(line.substr(6), nullptr, 8));
    }
    // This is the fallback when /proc gives no Umask line: it sets a value to learn the old mask,
    // then puts the old mask back at once.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
}

ReplacementFile::ReplacementFile(std::string target) : targetPath(std::move(target)) {}

ReplacementFile::~ReplacementFile() {
    discard();
}

bool ReplacementFile::open() {
    // Reopening first drops any earlier temporary file, so only one exists per object.
    discard();
    if (targetPath.empty()) return false;
    std::string name = targetPath + ".XXXXXX";
    // mkostemp replaces the six X's inside `name` itself, so tempPath receives the real name that
    // was created.
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) return false;
    tempPath = name;
    return true;
}

std::FILE* ReplacementFile::takeStream() {
    if (fd < 0) return nullptr;
    // This is a duplicate, so the caller's fclose leaves `fd` open for the fchmod and fsync that
    // commit() still needs.
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return nullptr;
    std::FILE* stream = ::fdopen(copy, "wb");
    if (stream == nullptr) ::close(copy);
    return stream;
}

bool ReplacementFile::write(const void* data, std::size_t size) {
    return fd >= 0 && writeAll(fd, static_cast<const char*>(data), size);
}

bool ReplacementFile::commit() {
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, static_cast<mode_t>(NewFileMode())) == 0;
    ok = ok && ::fsync(fd) == 0;
    // close runs before `ok` is tested, so the descriptor is released even when fchmod or fsync
    // failed.
    ok = ::close(fd) == 0 && ok;
    fd = -1;
    // The rename is the last step; until it succeeds the target keeps its old content.
    ok = ok && std::rename(tempPath.c_str(), targetPath.c_str()) == 0;
    if (!ok) {
        std::remove(tempPath.c_str());
        tempPath.clear();
        return false;
    }
    tempPath.clear();
    syncFolder(folderOf(targetPath));
    return true;
}

void ReplacementFile::discard() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (!tempPath.empty()) std::remove(tempPath.c_str());
    tempPath.clear();
}

bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size) {
    ReplacementFile file(path);
    // Each step runs only if the one before succeeded; on failure the destructor's discard()
    // removes the temporary file.
    return file.open() && file.write(data, size) && file.commit();
}

bool MoveFileIntoPlace(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    // Same file system: the file itself takes the name, once it has its mode and is on disk.
    bool ready = ::fchmod(in, static_cast<mode_t>(NewFileMode())) == 0 && ::fsync(in) == 0;
    if (ready && std::rename(from.c_str(), to.c_str()) == 0) {
        ::close(in);
        syncFolder(folderOf(to));
        return true;
    }
    // Only EXDEV (different file systems) justifies copying; any other rename error fails with
    // both files untouched.
    if (ready && errno != EXDEV) {
        ::close(in);
        return false;
    }
    ReplacementFile out(to);
    bool ok = out.open();
    std::vector<char> buffer(1 << 16);
    // The copy goes in 64 KiB reads; a read of 0 bytes is end of file and leaves the loop with
    // `ok` still true.
    while (ok) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.write(buffer.data(), static_cast<std::size_t>(n));
    }
    ::close(in);
    if (!ok || !out.commit()) return false;
    // The source is removed only after the copy has been committed over `to`.
    std::remove(from.c_str());
    return true;
}

} // namespace steploom
