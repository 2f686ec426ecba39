// The project file: WriteProject writes the project in memory in the fixed layout of
// ProjectLayout (compressed through clsZlibWrapper when the name ends in ".slz"), ValidateProject
// checks a plain file's structure and ranges, and ReadProject loads a file either fully (target
// pattern 0) or as Load Patterns (the file's patterns placed from target pattern 1..99 on).
//
// Saving writes the complete new file beside the target and renames it over the old one, so a
// failed save leaves the old file as it was. A read is checked completely before anything is
// assigned, so a failed read leaves the project in memory unchanged. The plain form of a
// compressed file only ever lives in a private temporary file. Paths and descriptions are
// stored as 8-bit Latin-1; a path that Latin-1 cannot hold is stored as UTF-8.
// Messages, the window title, Modified and the recent list are the caller's.
// UI thread.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

namespace steploom {

class Engine;
class WaveSlots;
class ProjectIdentity;
class ProjectListener;

class ProjectFile {
public:
    ProjectFile(Engine& engine, WaveSlots& samples, ProjectIdentity& identity);

    void setListener(ProjectListener* l) { listener = l; }

    // The wave slots the samples of a full load go to.
    WaveSlots& waveSlots() { return samples; }

    // True once the whole file is in place at `path`. False, with any older file at `path`
    // untouched, when a sample path does not fit its 260-byte field or anything fails.
    bool WriteProject(const QString& path);

    // Full load (targetPattern 0) or Load Patterns (1..99). False for a file that is missing,
    // damaged, fails ValidateProject, or a target outside 0..99; the project is then unchanged.
    // A full load resets the project (ResetProject) before the file's contents are assigned and
    // asks nothing: the command that chose the file asks about unsaved changes first.
    bool ReadProject(const QString& path, int targetPattern);

    // The structural check of a plain project file's bytes: tags in place, tempo 40..240, kit
    // instruments 35..81, volumes and programs up to 127, wave volumes 0..100 and frequencies
    // 100..4800, and the song list complete.
    static bool ValidateProject(QByteArrayView plain);

    // The plain form of the project in memory; nothing when a sample path is too long.
    std::optional<QByteArray> plainForm() const;

    static bool IsCompressedName(const QString& path);

    // The sample path fields of the last full load, per wave track: the text as the file
    // stores it (up to its NUL, the whole field when it has none; "" when empty) and whether
    // the reader looked for that sample and did not find it (or could not use it): its slot is
    // then marked missing with the stored path, and the track keeps its triggers.
    // An empty or one-character field, or one without its NUL, is skipped whole: the slot and
    // the triggers stay as they were.
    struct StoredSample {
        QString path;
        bool notFound = false;
    };
    const std::array<StoredSample, 8>& storedSamples() const { return stored; }

private:
    bool readPlain(const QString& path, QByteArray& plain) const;
    void fullLoad(const QByteArray& plain, const QString& chosenPath, bool compressed);
    void loadSamples(const QByteArray& plain, const QString& chosenPath, bool compressed);
    void loadPatterns(const QByteArray& plain, int target);

    Engine& engine;
    WaveSlots& samples;
    ProjectIdentity& identity;
    ProjectListener* listener = nullptr;
    std::array<StoredSample, 8> stored{};
};

} // namespace steploom
