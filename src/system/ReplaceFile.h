// Saving a file so that its name only ever shows a complete file: the new content is written to
// a private temporary file beside the target (mkstemp: a name nobody can guess or pre-create),
// given the mode a newly created file gets (0666 less the umask), flushed to disk, and only then
// renamed over the target. On any failure the temporary file is removed and the old file stays
// whole. Every file the program writes for the user (renders, recordings, captures, the demo's
// sample) goes this way.
//
// Any thread that may do file I/O (never the audio thread). One object, one thread at a time.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace steploom {

class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    // Removes the temporary file unless commit() has put it in place.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file beside the target; false when the folder refuses it.
    bool open();
    bool isOpen() const { return fd >= 0; }
    // A stdio stream on the temporary file (a duplicate of its descriptor): the caller writes
    // through it and closes it before commit(). Null when not open or on failure.
    std::FILE* takeStream();
    // Appends bytes; false on any error (a full disk included).
    bool write(const void* data, std::size_t size);
    // Gives the file its mode, flushes it to disk and renames it over the target. False (the
    // target untouched, the temporary file removed) on any failure.
    bool commit();
    // Removes the temporary file; the target is untouched.
    void discard();

    const std::string& target() const { return targetPath; }
    const std::string& temporaryPath() const { return tempPath; }

private:
    std::string targetPath;
    std::string tempPath;
    int fd = -1;
};

// Writes `size` bytes as the whole content of `path` through a ReplacementFile.
bool WriteFileReplacing(const std::string& path, const void* data, std::size_t size);

// Puts the finished file `from` at `to`, replacing it: the file gets the mode of a new file,
// is flushed to disk and renamed, or, across file systems, copied through a ReplacementFile
// beside `to` (then `from` is removed). False, with `to` as it was and `from` kept, on failure.
bool MoveFileIntoPlace(const std::string& from, const std::string& to);

// The mode of a newly created file: 0666 less the process's umask.
unsigned NewFileMode();

} // namespace steploom
