/*
 * Converts a project between the engine's state and a fixed-size little-endian "plain form" of
 * four-letter tags and data at ProjectLayout offsets. plainForm builds the whole form in memory.
 * WriteProject writes it through QSaveFile, or for ".slz" names through a temporary file that zlib
 * compresses. Reading runs the other way: readPlain decompresses ".slz" into a temporary file if
 * needed and reads at most FileSize bytes, and ValidateProject checks the required part.
 * ReadProject then either resets and loads everything (target pattern 0) or copies cell rows into
 * a later pattern. Samples are searched by stored path, project folder, then a fallback folder;
 * one not found keeps its path and is marked missing.
 */
#include "files/ProjectFile.h"

#include "engine/Engine.h"
#include "files/clsZlibWrapper.h"
#include "files/PathHelpers.h"
#include "files/ProjectLayout.h"
#include "files/ProjectListener.h"
#include "files/ProjectReset.h"
#include "files/ShowFileDialog.h"
#include "files/StoredPath.h"
#include "files/WaveSlots.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <zlib.h>

#include <bit>
#include <cstring>

namespace steploom {

namespace {

using L = ProjectLayout;

// ---- little-endian access to the plain form ------------------------------------------------

std::uint8_t u8(const char* base, std::int64_t at) {
    // The byte is read unsigned, so a signed char cannot smear its sign into the wider values
    // built from it.
    return static_cast<std::uint8_t>(base[at]);
}
std::int16_t i16(const char* base, std::int64_t at) {
    // Low byte first, e.g. bytes 0x34 0x12 give 0x1234, and FF FF gives -1 after the 16-bit cast.
    return static_cast<std::int16_t>(u8(base, at) | u8(base, at + 1) << 8);
}
std::int32_t i32(const char* base, std::int64_t at) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(u8(base, at)) |
                                     static_cast<std::uint32_t>(u8(base, at + 1)) << 8 |
                                     static_cast<std::uint32_t>(u8(base, at + 2)) << 16 |
                                     static_cast<std::uint32_t>(u8(base, at + 3)) << 24);
}
float f32(const char* base, std::int64_t at) {
    // The synth length is stored as the raw bits of its float; plainForm writes it with bit_cast,
    // and this reverses that.
    return std::bit_cast<float>(static_cast<std::uint32_t>(i32(base, at)));
}

void put16(char* base, std::int64_t at, int v) {
    // Only the low 16 bits are kept, so -1 is written as FF FF and i16 reads it back as -1.
    base[at] = static_cast<char>(v & 0xFF);
    base[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void put32(char* base, std::int64_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        base[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}
void putTag(char* base, std::int64_t at, const char (&tag)[5]) {
    // Only the four letters are copied; the terminating NUL of the literal is not written.
    std::memcpy(base + at, tag, 4);
}
bool hasTag(QByteArrayView data, std::int64_t at, const char (&tag)[5]) {
    // The bounds test comes first, so a tag lying past the end of a short file counts as a
    // mismatch instead of being read.
    return at + 4 <= data.size() && std::memcmp(data.data() + at, tag, 4) == 0;
}

std::int64_t kitAt(int row, int t) {
    // Each kit cell takes 8 bytes (note-on word, then note-off word), row by row and within a row
    // track by track, e.g. row 1, track 2 starts at KitCells + (Tracks + 2) * 8.
    return L::KitCells + (row * Tracks + t) * 8;
}
std::int64_t synthAt(int row, int t) {
    // Synth cells take 12 bytes: note-on, note-off and the float length.
    return L::SynthCells + (row * Tracks + t) * 12;
}
std::int64_t waveAt(int row, int c) {
    // Wave triggers take 2 bytes each, with WaveColumns entries per row.
    return L::WaveCells + (row * WaveColumns + c) * 2;
}

} // namespace

ProjectFile::ProjectFile(Engine& engine, WaveSlots& samples, ProjectIdentity& identity)
    : engine(engine), samples(samples), identity(identity) {}

bool ProjectFile::IsCompressedName(const QString& path) {
    // The match ignores case, so "song.SLZ" is compressed too.
    return path.endsWith(QStringLiteral(".slz"), Qt::CaseInsensitive);
}

// ---- writing -------------------------------------------------------------------------------

std::optional<QByteArray> ProjectFile::plainForm() const {
    // The buffer starts all zero, so a path shorter than its field is followed by NUL bytes, and
    // any byte not set below reads as 0.
    QByteArray bytes(L::FileSize, '\0');
    char* b = bytes.data();
    const PatternStore& s = engine.store;
    const TrackMixer& m = engine.mixer;

    putTag(b, L::Signature, "SLF ");
    putTag(b, L::TempoTag, "Tmpo");
    // The tempo takes one byte; ValidateProject checks it against the Transport range on reading.
    b[L::Tempo] = static_cast<char>(engine.transport.tempo());
    putTag(b, L::KitInstrumentsTag, "Kins");
    putTag(b, L::KitVolumesTag, "Kvol");
    putTag(b, L::SynthProgramsTag, "Sins");
    putTag(b, L::SynthVolumesTag, "Svol");
    for (int t = 0; t < Tracks; ++t) {
        b[L::KitInstruments + t] = static_cast<char>(m.kitInstrument(t));
        b[L::KitVolumes + t] = static_cast<char>(m.kitVolume(t));
        b[L::SynthPrograms + t] = static_cast<char>(m.synthProgram(t));
        b[L::SynthVolumes + t] = static_cast<char>(m.synthVolume(t));
    }

    putTag(b, L::KitCellsTag, "Kdat");
    putTag(b, L::SynthCellsTag, "Sdat");
    putTag(b, L::WaveCellsTag, "Tdat");
    for (int row = 0; row < Rows; ++row) {
        for (int t = 0; t < Tracks; ++t) {
            const KitCell& k = s.KitCells[row][t];
            put32(b, kitAt(row, t), static_cast<std::uint32_t>(loadWord(k.noteOn)));
            put32(b, kitAt(row, t) + 4, static_cast<std::uint32_t>(loadWord(k.noteOff)));
            const SynthCell& c = s.SynthCells[row][t];
            put32(b, synthAt(row, t), static_cast<std::uint32_t>(loadWord(c.noteOn)));
            put32(b, synthAt(row, t) + 4, static_cast<std::uint32_t>(loadWord(c.noteOff)));
            // The float's bits go unchanged into the word; f32 turns them back on reading.
            put32(b, synthAt(row, t) + 8, std::bit_cast<std::uint32_t>(loadWord(c.length)));
        }
        for (int c = 0; c < WaveColumns; ++c)
            put16(b, waveAt(row, c), loadWord(s.WaveTriggers[row][c]));
    }

    putTag(b, L::PathsTag, "File");
    for (int t = 0; t < Tracks; ++t) {
        const QByteArray path = EncodeStoredPath(samples.slot(t).path);
        // A path longer than its field makes the whole save fail rather than being cut short.
        if (path.size() > L::PathField) return std::nullopt;
        std::memcpy(b + L::Paths + t * L::PathField, path.constData(),
                    static_cast<std::size_t>(path.size()));
    }
    putTag(b, L::WaveVolumesTag, "Wvol");
    putTag(b, L::FrequenciesTag, "Frqs");
    for (int t = 0; t < Tracks; ++t) {
        put16(b, L::WaveVolumes + 2 * t, m.waveVolume(t));
        put16(b, L::Frequencies + 2 * t, m.waveFrequency(t));
    }
    putTag(b, L::SongTag, "Song");
    for (int i = 0; i < SongEntries; ++i)
        b[L::Song + i] = static_cast<char>(loadWord(s.SongArrangement[i]));

    putTag(b, L::LastStepTag, "Smpo");
    put16(b, L::LastStep, engine.vars.PatternLastStep.load());
    putTag(b, L::DescriptionsTag, "Rmpo");
    // The descriptions are copied as the raw bytes of the whole array.
    std::memcpy(b + L::Descriptions, s.PatternDescriptions, sizeof s.PatternDescriptions);
    putTag(b, L::LoopStartTag, "Qmpo");
    put16(b, L::LoopStart, engine.vars.SongLoopStart.load());
    return bytes;
}

bool ProjectFile::WriteProject(const QString& path) {
    const std::optional<QByteArray> plain = plainForm();
    // A failed plain form or an empty path returns false before anything touches the disk.
    if (!plain || path.isEmpty()) return false;

    if (!IsCompressedName(path)) {
        // The new file is complete beside the target before it replaces it.
        QSaveFile out(path);
        // commit replaces the target only after a successful open and a full write, so a failed
        // save leaves the old file in place.
        return out.open(QIODevice::WriteOnly) && out.write(*plain) == plain->size() && out.commit();
    }

    // After a compressed save the file dialogs start in their fall-back folder, as after a
    // compressed open (never in the program's hidden data folder).
    SetCurrentFolder(DialogFolder());
    // The plain form of a compressed save lives only in a private temporary file.
    QTemporaryFile intermediate(QDir::tempPath() + QStringLiteral("/steploom-XXXXXX.slf"));
    // flush puts every byte on disk before zlib reads the file by name; close releases the handle,
    // and the temporary file is still removed when the object goes out of scope.
    if (!intermediate.open() || intermediate.write(*plain) != plain->size() ||
        !intermediate.flush())
        return false;
    intermediate.close();
    clsZlibWrapper zlib;
    // The save succeeds only when the wrapper returns Z_OK from compressing at the highest level.
    return zlib.CompressFile(intermediate.fileName(), path, Z_BEST_COMPRESSION) == Z_OK;
}

// ---- checking ------------------------------------------------------------------------------

bool ProjectFile::ValidateProject(QByteArrayView data) {
    // The song list is part of what every file holds; only the sections after it are optional.
    if (data.size() < L::RequiredSize) return false;
    const char* b = data.data();
    // The signature and tempo tag come first; the tempo byte is then checked against the Transport
    // limits.
    if (!hasTag(data, L::Signature, "SLF ") || !hasTag(data, L::TempoTag, "Tmpo")) return false;
    const int tempo = u8(b, L::Tempo);
    if (tempo < Transport::TempoMin || tempo > Transport::TempoMax) return false;
    if (!hasTag(data, L::KitInstrumentsTag, "Kins")) return false;
    for (int t = 0; t < Tracks; ++t) {
        const int inst = u8(b, L::KitInstruments + t);
        if (inst < TrackMixer::KitInstrumentMin || inst > TrackMixer::KitInstrumentMax)
            return false;
    }
    // Kit volumes, synth programs and synth volumes are each a tag followed by one byte per track,
    // and every byte must lie in the MIDI data range 0..127.
    const std::pair<std::int64_t, const char*> byteBlocks[] = {
        {L::KitVolumesTag, "Kvol"}, {L::SynthProgramsTag, "Sins"}, {L::SynthVolumesTag, "Svol"}};
    for (const auto& [at, tag] : byteBlocks) {
        if (std::memcmp(b + at, tag, 4) != 0) return false;
        for (int t = 0; t < Tracks; ++t)
            if (u8(b, at + 4 + t) > 127) return false;
    }
    // The cell sections and the path section are checked only by their tags; their contents are
    // not examined.
    if (!hasTag(data, L::KitCellsTag, "Kdat") || !hasTag(data, L::SynthCellsTag, "Sdat") ||
        !hasTag(data, L::WaveCellsTag, "Tdat") || !hasTag(data, L::PathsTag, "File") ||
        !hasTag(data, L::WaveVolumesTag, "Wvol"))
        return false;
    for (int t = 0; t < Tracks; ++t) {
        // i16 is signed, so a stored FF FF reads as -1 and is rejected.
        const int volume = i16(b, L::WaveVolumes + 2 * t);
        if (volume < 0 || volume > TrackMixer::WaveVolumeMax) return false;
    }
    if (!hasTag(data, L::FrequenciesTag, "Frqs")) return false;
    for (int t = 0; t < Tracks; ++t) {
        const int frequency = i16(b, L::Frequencies + 2 * t);
        if (frequency < TrackMixer::FrequencyMin || frequency > TrackMixer::FrequencyMax)
            return false;
    }
    // "Song" is the last required tag; the optional tail (Smpo, Rmpo, Qmpo) is not checked here.
    return hasTag(data, L::SongTag, "Song");
}

// ---- reading -------------------------------------------------------------------------------

bool ProjectFile::readPlain(const QString& path, QByteArray& plain) const {
    QString plainPath = path;
    // The temporary file is used only for a compressed project; for a plain one, plainPath stays
    // the chosen path.
    QTemporaryFile intermediate(QDir::tempPath() + QStringLiteral("/steploom-XXXXXX.slf"));
    if (IsCompressedName(path)) {
        SetCurrentFolder(DialogFolder()); // as after a compressed save
        // Opening creates the unique name on disk, and closing lets the decompressor write to it
        // by name.
        if (!intermediate.open()) return false;
        intermediate.close();
        clsZlibWrapper zlib;
        if (zlib.DecompressFile(path, intermediate.fileName()) != Z_OK) return false;
        plainPath = intermediate.fileName();
    }
    QFile file(plainPath);
    if (!file.open(QIODevice::ReadOnly)) return false;
    // Whatever follows the last known section is not read.
    plain = file.read(L::FileSize);
    // A short file is not an error here; ValidateProject rejects anything below RequiredSize.
    return file.error() == QFileDevice::NoError;
}

bool ProjectFile::ReadProject(const QString& path, int targetPattern) {
    // Pattern 0 means a full load; 1 to Patterns - 1 imports the file's cells into that pattern.
    if (targetPattern < 0 || targetPattern >= Patterns || path.isEmpty()) return false;
    QByteArray plain;
    // Nothing in the engine changes unless both the read and the check succeed.
    if (!readPlain(path, plain) || !ValidateProject(plain)) return false;
    if (targetPattern == 0) {
        fullLoad(plain, path, IsCompressedName(path));
        // The listener is optional, so a null listener skips the notice.
        if (listener) listener->projectLoaded();
    } else
        loadPatterns(plain, targetPattern);
    return true;
}

void ProjectFile::fullLoad(const QByteArray& plain, const QString& chosenPath, bool compressed) {
    const char* b = plain.constData();
    PatternStore& s = engine.store;
    TrackMixer& m = engine.mixer;
    EngineVars& v = engine.vars;

    // Whatever the file does not hold is at its New state afterwards. The question about
    // unsaved changes belongs to the command that chose the file, before anything is read.
    ResetProject(engine, identity, listener);

    for (int t = 0; t < Tracks; ++t)
        m.setKitInstrument(t, u8(b, L::KitInstruments + t));
    for (int t = 0; t < Tracks; ++t)
        m.setKitVolume(t, u8(b, L::KitVolumes + t));
    for (int t = 0; t < Tracks; ++t) {
        const int program = u8(b, L::SynthPrograms + t);
        m.setSynthProgram(t, program);
        // Also when the value did not change, so the device surely has the program.
        engine.sendMidi(ProgramChangeWord(t, program));
    }
    for (int t = 0; t < Tracks; ++t)
        m.setSynthVolume(t, u8(b, L::SynthVolumes + t));

    const int tempo = u8(b, L::Tempo);
    engine.transport.setTempo(tempo);
    // One beat is 60000 / tempo ms, and a quarter of that is stored, e.g. tempo 120 gives 125 ms.
    v.ArmedMilliseconds.store(60000.0f / static_cast<float>(tempo) / 4.0f);

    CellEdit edit;
    for (int row = 0; row < Rows; ++row) {
        for (int t = 0; t < Tracks; ++t) {
            KitCell& k = s.KitCells[row][t];
            storeWord(k.noteOn, i32(b, kitAt(row, t)));
            storeWord(k.noteOff, i32(b, kitAt(row, t) + 4));
            SynthCell& c = s.SynthCells[row][t];
            storeWord(c.noteOn, i32(b, synthAt(row, t)));
            storeWord(c.noteOff, i32(b, synthAt(row, t) + 4));
            storeWord(c.length, f32(b, synthAt(row, t) + 8));
        }
        for (int c = 0; c < WaveColumns; ++c)
            storeWord(s.WaveTriggers[row][c], i16(b, waveAt(row, c)));
    }

    // Samples are loaded before the volume loop, because that loop branches on the missing and
    // holdsSample states that loadSamples sets.
    loadSamples(plain, chosenPath, compressed);

    for (int t = 0; t < Tracks; ++t) {
        const int volume = i16(b, L::WaveVolumes + 2 * t);
        const int frequency = i16(b, L::Frequencies + 2 * t);
        // A missing sample keeps the project's volume and frequency for the save and for the
        // file that is located later; its controls stay disabled, as it has no buffer.
        if (samples.slot(t).missing) {
            m.setWaveVolume(t, volume);
            m.setWaveFrequency(t, frequency);
            continue;
        }
        if (!samples.slot(t).holdsSample()) continue;
        const bool sameVolume = m.waveVolume(t) == volume;
        const bool sameFrequency = m.waveFrequency(t) == frequency;
        m.setWaveVolume(t, volume);
        m.setWaveFrequency(t, frequency);
        // A freshly made buffer plays at full volume and its file's own rate: give it the
        // stored values even when the controls already held them.
        if (sameVolume) engine.buffers.setVolume(t, volume * 60 - 6000);
        if (sameFrequency) engine.buffers.setFrequency(t, frequency * 10);
        m.setWaveControlsEnabled(t, true);
    }

    // Each song entry is read back from its single byte.
    for (int i = 0; i < SongEntries; ++i)
        storeWord(s.SongArrangement[i], u8(b, L::Song + i));

    // The optional tail: each tag is read where the previous read stopped.
    for (int p = 0; p < Patterns; ++p)
        s.setDescription(p, PatternStore::DefaultDescription(p));
    // With no Smpo section, 15 is the last step.
    int lastStep = 15;
    std::int64_t at = L::RequiredSize;
    // Each call compares the four bytes at `at` and then moves `at` past them, whether or not they
    // matched.
    const auto tagAt = [&](const char(&tag)[5]) {
        const bool match = hasTag(plain, at, tag);
        at += 4;
        return match;
    };
    if (tagAt("Smpo") && at + 2 <= plain.size()) {
        lastStep = i16(b, at);
        at += 2;
    }
    engine.setPatternLastStep(lastStep);
    if (tagAt("Rmpo")) {
        // Descriptions are copied only while a whole DescriptionLength still fits, so the patterns
        // of a cut-off file keep their defaults.
        for (int p = 0; p < Patterns && at + DescriptionLength <= plain.size(); ++p) {
            std::memcpy(s.PatternDescriptions[p], b + at, DescriptionLength);
            at += DescriptionLength;
        }
    }
    // Without Qmpo, SongLoopStart keeps the value ResetProject gave it.
    if (tagAt("Qmpo") && at + 2 <= plain.size()) v.SongLoopStart.store(i16(b, at));

    if (listener) {
        // The listener is told only after every value is set, so it sees the final last step and
        // descriptions.
        listener->beatLengthSelected(v.PatternLastStep.load());
        listener->descriptionsChanged();
    }
}

void ProjectFile::loadSamples(const QByteArray& plain, const QString& chosenPath, bool compressed) {
    // The trailing slash lets a bare file name be appended directly to the folder.
    const QString projectFolder = QFileInfo(chosenPath).absolutePath() + QLatin1Char('/');
    for (int t = 0; t < Tracks; ++t) {
        const char* field = plain.constData() + L::Paths + t * L::PathField;
        const void* nul = std::memchr(field, 0, L::PathField);
        const auto length = nul ? static_cast<const char*>(nul) - field : L::PathField;
        // The decoded path is kept even when its sample cannot be loaded, so a later save still
        // holds it.
        stored[t] = {DecodeStoredPath(QByteArray(field, length)), false};
        // A sample missing from the project before belongs to that project only.
        samples.forgetMissing(t);
        // An empty or one-character path, or a field without its NUL, leaves the slot as it is.
        if (!nul || length <= 1) continue;
        const QString& path = stored[t].path;
        const QString name = FileNameOf(path);
        // Last: the program's folder for a compressed project, else the current folder (where
        // the file dialogs last were).
        const QString candidates[] = {path, projectFolder + name,
                                      (compressed ? AppFolder() : CurrentFolder()) + name};
        bool loaded = false;
        for (const QString& candidate : candidates) {
            // Only the first candidate that exists is loaded; if that load fails, the later
            // candidates are not tried.
            if (FileExists(candidate)) {
                loaded = samples.loadForProject(candidate, t);
                break;
            }
        }
        // Not found or not usable: the slot keeps the stored path and the track its triggers,
        // so a save loses nothing before the sample is located or replaced.
        if (!loaded) {
            // notFound records the failure for the caller, and markMissing keeps the path in the
            // slot.
            stored[t].notFound = true;
            samples.markMissing(t, path);
        }
    }
}

void ProjectFile::loadPatterns(const QByteArray& plain, int target) {
    const char* b = plain.constData();
    PatternStore& s = engine.store;
    // The rows are copied into the engine starting at the first row of the target pattern.
    const int first = target * StepsPerPattern;
    CellEdit edit;
    for (int t = 0; t < Tracks; ++t) {
        // The file is read from its own row 0, and copying stops at the engine's last row, so only
        // as many rows as remain after `first` are taken.
        for (int j = 0; first + j < Rows; ++j) {
            KitCell& k = s.KitCells[first + j][t];
            storeWord(k.noteOn, i32(b, kitAt(j, t)));
            storeWord(k.noteOff, i32(b, kitAt(j, t) + 4));
            SynthCell& c = s.SynthCells[first + j][t];
            storeWord(c.noteOn, i32(b, synthAt(j, t)));
            storeWord(c.noteOff, i32(b, synthAt(j, t) + 4));
            storeWord(c.length, f32(b, synthAt(j, t) + 8));
            storeWord(s.WaveTriggers[first + j][t], i16(b, waveAt(j, t)));
        }
    }
}

} // namespace steploom
