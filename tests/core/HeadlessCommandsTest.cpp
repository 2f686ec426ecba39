// The headless commands, run as the real program on projects made here: info (text and JSON),
// convert, export-midi (both forms) and render, and their answers to bad input.
#include "FileTestSupport.h"
#include "files/ProjectLayout.h"
#include "system/SoundFontPath.h"
#include "song/ModMIDI.h"
#include "song/SongPlayer.h"
#include "song/StandardMidiFile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QProcess>
#include <QProcessEnvironment>

#include <cmath>
#include <cstring>
#include <vector>

using namespace steploom;
using namespace steploom::test;

namespace {

// What one run of the program left behind: its exit code and everything it wrote to standard
// output and standard error, kept apart so a test can check each stream.
struct RunResult {
    int exitCode;
    QByteArray out, err;
};

// One project on disk: pattern 1 and 2 with kit, synth and wave cells, a song 1, 2, 1, a
// sample on wave track 0.
struct CommandRig : ProjectRig {
    // The project every command in these tests reads; the constructor writes it through the
    // in-process ProjectFile before any child process starts.
    QString project = path("song.slf");

    CommandRig() {
        Engine& e = engine;
        e.transport.setTempo(100);
        e.mixer.setKitVolume(2, 90);
        e.mixer.setSynthProgram(1, 40);
        // The cell takes whatever instrument the mixer holds for kit track 2, so the JSON later
        // shows note 38, which is kitInstruments[2].
        MakeKitCell(e.store.KitCells[0][2], e.mixer.kitInstrument(2), 90);
        MakeKitCell(e.store.KitCells[20][0], e.mixer.kitInstrument(0), 100);
        // A length of 0.5 is one value that info must echo unchanged as the fifth entry of the
        // synth cell row.
        SynthCell& c = e.store.SynthCells[3][1];
        MakeSynthCell(c, 1, 64, 100);
        c.length = 0.5f;
        // Wave triggers at rows 0 and 24 on track 0. With 16 rows to a pattern, as the render
        // cases show, these are step 0 of pattern 1 and step 8 of pattern 2.
        e.store.WaveTriggers[0][0] = -1;
        e.store.WaveTriggers[24][0] = -1;
        e.store.WaveTriggers[5][12] = 7; // a column no editor writes: kept as stored
        e.store.setDescription(1, "Chorus \"B\"");
        // Song entries 0, 1 and 2 become patterns 1, 2, 1; every later entry stays 0, as song[3]
        // shows in the first test.
        for (int i : {0, 1, 2})
            e.store.SongArrangement[i] = static_cast<std::uint8_t>(i == 1 ? 2 : 1);
        // A loop start of 1 is checked back as songLoopStart in the JSON.
        e.vars.SongLoopStart.store(1);
        WavShape burst;
        burst.frames = 2205; // 50 ms at 44100 Hz
        // The 2205-frame burst is far shorter than one 6615-frame step, so each trigger gives its
        // own onset in the render test.
        EXPECT_TRUE(samples.OpenWaveFile(wav("kick.wav", burst), 0));
        // Everything above must be on disk before run() is called, because the commands read only
        // the file.
        EXPECT_TRUE(file.WriteProject(project));
    }

    // Starts the built program at STEPLOOM_BINARY as a separate process with the given arguments,
    // then waits for it to end and collects both output streams.
    RunResult run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the child's XDG data folder into the rig's temporary folder, so a child that
        // follows that convention keeps its data out of the user's own.
        env.insert("XDG_DATA_HOME", path("data"));
        p.setProcessEnvironment(env);
        p.start(STEPLOOM_BINARY, args);
        // Waits up to two minutes. A child that is still running fails the test here, but its exit
        // code and output are still read and returned.
        EXPECT_TRUE(p.waitForFinished(120000));
        return {p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    }
    // Runs info --json on a file and returns the parsed object. Output that does not parse gives
    // an empty object, so the field checks that follow will fail.
    QJsonObject json(const QString& file) {
        const RunResult r = run({"info", file, "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return QJsonDocument::fromJson(r.out).object();
    }
};

// Builds a JSON array of numbers, so an expected row can be written inline.
QJsonArray row(std::initializer_list<double> v) {
    QJsonArray a;
    for (double x : v)
        a.append(x);
    return a;
}

// Interleaved 16-bit stereo frames of a WAV file written by render, after checking its header.
std::vector<std::int16_t> wavFrames(const QString& path) {
    // The size and field checks below assume the canonical 44-byte header: RIFF, then a 16-byte
    // "fmt " chunk, then the "data" chunk header.
    const QByteArray b = readBytes(path);
    EXPECT_GE(b.size(), 44);
    // Returns early so that a short file never leads to a read past the end of the buffer.
    if (b.size() < 44) return {};
    // Reads n bytes at offset `at` as a little-endian number. It walks from the highest byte down
    // and shifts each one in.
    const auto le = [&](int at, int n) {
        std::uint32_t v = 0;
        for (int i = n - 1; i >= 0; --i)
            v = v << 8 | static_cast<std::uint8_t>(b[at + i]);
        return v;
    };
    EXPECT_EQ(b.left(4), "RIFF");
    EXPECT_EQ(b.mid(8, 4), "WAVE");
    EXPECT_EQ(le(22, 2), 2u);     // channels
    EXPECT_EQ(le(24, 4), 44100u); // rate
    EXPECT_EQ(le(34, 2), 16u);    // bits
    // The data chunk size must equal every byte after the header, which means no other chunk
    // follows the samples.
    EXPECT_EQ(le(40, 4), static_cast<std::uint32_t>(b.size() - 44));
    // Two bytes to a sample: the file's bytes are copied as they are into left and right values
    // that alternate.
    std::vector<std::int16_t> s(static_cast<std::size_t>(b.size() - 44) / 2);
    std::memcpy(s.data(), b.constData() + 44, s.size() * 2);
    return s;
}

// Frames where sound starts after at least `gap` silent frames.
std::vector<long> onsets(const std::vector<std::int16_t>& s, long gap) {
    // Each frame counts as loud when either channel exceeds 200 in magnitude.
    std::vector<long> at;
    // Starting at `gap` means a sound at frame 0 already counts as an onset.
    long silent = gap;
    for (std::size_t f = 0; f * 2 < s.size(); ++f) {
        const bool loud = std::abs(s[2 * f]) > 200 || std::abs(s[2 * f + 1]) > 200;
        if (loud && silent >= gap) at.push_back(static_cast<long>(f));
        // Any loud frame resets the silence run. A new onset therefore needs at least `gap` quiet
        // frames since the last loud one.
        silent = loud ? 0 : silent + 1;
    }
    return at;
}

} // namespace

TEST(HeadlessCommands, InfoJsonHoldsTheStoredValues) {
    CommandRig rig;
    const QJsonObject j = rig.json(rig.project);
    EXPECT_EQ(j["tempo"].toInt(), 100);
    EXPECT_EQ(j["lastStep"].toInt(), 15);
    // Only kit volume 2 was changed, so these instruments are the ones a new project starts with.
    EXPECT_EQ(j["kitInstruments"].toArray(), row({36, 37, 38, 42, 46, 54, 56, 69}));
    EXPECT_EQ(j["kitVolumes"].toArray()[2].toInt(), 90);
    EXPECT_EQ(j["synthPrograms"].toArray()[1].toInt(), 40);
    EXPECT_EQ(j["synthVolumes"].toArray().size(), 8);
    EXPECT_EQ(j["waveVolumes"].toArray()[0].toInt(), 100);
    EXPECT_EQ(j["waveFrequencies"].toArray()[0].toInt(), 4410);
    const QJsonArray paths = j["samplePaths"].toArray();
    EXPECT_EQ(paths[0].toString(), rig.path("kick.wav"));
    EXPECT_EQ(paths[7].toString(), "");
    const QJsonArray song = j["song"].toArray();
    // The song array always has 500 entries, whether or not they are used.
    ASSERT_EQ(song.size(), 500);
    EXPECT_EQ(song[1].toInt(), 2);
    EXPECT_EQ(song[3].toInt(), 0);
    EXPECT_EQ(j["songLoopStart"].toInt(), 1);
    const QJsonArray desc = j["descriptions"].toArray();
    ASSERT_EQ(desc.size(), 100);
    // Descriptions come back with trailing spaces: one after the default name, two after the set
    // one.
    EXPECT_EQ(desc[0].toString(), "Pattern 001 ");
    EXPECT_EQ(desc[1].toString(), "Chorus \"B\"  ");
    QJsonArray kit;
    // Each kit row holds the row, the track, the note-on word and the note-off word. Here that is
    // instrument 38 (from kit track 2) at velocity 90.
    kit.append(row({0, 2, KitNoteOnWord(38, 90), KitNoteOffWord(38)}));
    kit.append(row({20, 0, KitNoteOnWord(36, 100), KitNoteOffWord(36)}));
    EXPECT_EQ(j["kitCells"].toArray(), kit);
    QJsonArray synth;
    synth.append(row({3, 1, SynthNoteOnWord(1, 64, 100), SynthNoteOffWord(1, 64), 0.5}));
    EXPECT_EQ(j["synthCells"].toArray(), synth);
    QJsonArray wave;
    // Wave cells are listed by row and then by track. Column 12 at row 5 therefore falls between
    // rows 0 and 24.
    wave.append(row({0, 0, -1}));
    wave.append(row({5, 12, 7}));
    wave.append(row({24, 0, -1}));
    EXPECT_EQ(j["waveCells"].toArray(), wave);

    // The plain-text form of info, with the song printed as three-digit pattern numbers.
    const RunResult text = rig.run({"info", rig.project});
    EXPECT_EQ(text.exitCode, 0);
    EXPECT_TRUE(text.out.contains("100 beats per minute, 4/4")) << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("001 002 001")) << text.out.toStdString();
}

// A command's options and files come in any order, the program's global options before or
// after the command word; info --json stays JSON for lengths that are no finite number; the
// loop start info prints is where the player loops; a MIDI file under another extension is
// written with a warning.
TEST(HeadlessCommands, OptionsInAnyPlaceAndWhatTheyPrint) {
    CommandRig rig;
    // The output of the plain argument order is the reference that every reordered call must match
    // byte for byte.
    const QByteArray expected = rig.run({"info", rig.project, "--json"}).out;
    ASSERT_FALSE(expected.isEmpty());
    // In the second call, the global options sit on both sides of the command word.
    for (const QStringList& args :
         {QStringList{"info", "--json", rig.project},
          QStringList{"--verbose", "info", "--json", rig.project, "--no-splash"}}) {
        const RunResult r = rig.run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.out, expected) << args.join(' ').toStdString();
    }

    // Lengths a damaged project may hold.
    rig.engine.store.SynthCells[3][1].length = std::nanf("");
    MakeSynthCell(rig.engine.store.SynthCells[4][1], 1, 65, 100);
    rig.engine.store.SynthCells[4][1].length = -INFINITY;
    // A loop start outside the song: the player loops from the first part.
    rig.engine.vars.SongLoopStart.store(-3);
    ASSERT_TRUE(rig.file.WriteProject(rig.project));
    QJsonParseError parsed{};
    const QJsonDocument doc =
        QJsonDocument::fromJson(rig.run({"info", rig.project, "--json"}).out, &parsed);
    ASSERT_EQ(parsed.error, QJsonParseError::NoError) << parsed.errorString().toStdString();
    const QJsonArray synth = doc.object()["synthCells"].toArray();
    ASSERT_EQ(synth.size(), 2);
    // The synth length is the fifth entry of each synth row.
    EXPECT_EQ(synth[0].toArray()[4].toString(), "nan");
    EXPECT_EQ(synth[1].toArray()[4].toString(), "-inf");
    // The song has three parts. Loop starts of -3 and 400 are outside it, so info reports part 1.
    // A loop start of 2 is zero-based and is printed as part 3.
    for (int loop : {-3, 400, 2}) {
        rig.engine.vars.SongLoopStart.store(static_cast<std::int16_t>(loop));
        ASSERT_TRUE(rig.file.WriteProject(rig.project));
        const RunResult text = rig.run({"info", rig.project});
        const char* part = loop == 2 ? "looping from part 3\n" : "looping from part 1\n";
        EXPECT_TRUE(text.out.contains(part)) << loop << ": " << text.out.toStdString();
    }

    // --soundfont before or after the command word (and the other global options).
    const QString sf = QString::fromStdString(FindSoundFont());
    for (const QStringList& args :
         {QStringList{"--soundfont=" + sf, "render", rig.project, rig.path("a.wav")},
          QStringList{"render", "--pattern", "1", rig.project, "--soundfont=" + sf,
                      rig.path("b.wav"), "--buffer=512"}}) {
        const RunResult r = rig.run(args);
        EXPECT_EQ(r.exitCode, 0) << args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_EQ(r.err, QByteArray()) << args.join(' ').toStdString();
    }
    EXPECT_TRUE(QFile::exists(rig.path("a.wav")) && QFile::exists(rig.path("b.wav")));
    // A missing SoundFont is not fatal: the exit code is still 0, and standard error begins with
    // the warning.
    const RunResult missing =
        rig.run({"render", rig.project, rig.path("c.wav"), "--soundfont=/no/such.sf2"});
    EXPECT_EQ(missing.exitCode, 0);
    EXPECT_TRUE(missing.err.startsWith("steploom: warning: The SoundFont /no/such.sf2 was not "
                                       "found."))
        << missing.err.toStdString();

    // A MIDI file under a .wav name: written, with a word.
    const RunResult midi = rig.run({"export-midi", "--standard", rig.project, rig.path("x.wav")});
    EXPECT_EQ(midi.exitCode, 0);
    EXPECT_EQ(midi.err, "steploom: warning: " + rig.path("x.wav").toLocal8Bit() +
                            " does not end in .mid; it is written as a MIDI file\n");
    EXPECT_TRUE(readBytes(rig.path("x.wav")).startsWith("MThd"));
    // A .MIDI name, in capitals, is written without any warning.
    EXPECT_EQ(rig.run({"export-midi", rig.project, rig.path("y.MIDI")}).err, QByteArray());
}

// Converts .slf to .SLZ and back. The info of the copy must equal that of the original, and the
// round-tripped .slf must match the original byte for byte.
TEST(HeadlessCommands, ConvertKeepsTheProjectInBothForms) {
    CommandRig rig;
    const QJsonObject original = rig.json(rig.project);
    // The capital extension checks that the form is chosen from the extension whatever its case.
    const QString slz = rig.path("copy.SLZ");
    const QString back = rig.path("back.slf");
    ASSERT_EQ(rig.run({"convert", rig.project, slz}).exitCode, 0);
    ASSERT_EQ(rig.run({"convert", slz, back}).exitCode, 0);
    EXPECT_EQ(rig.json(slz), original);
    EXPECT_EQ(readBytes(back), readBytes(rig.project));

    // A sample that cannot be found is reported; the copy keeps its path and its triggers.
    ASSERT_TRUE(QFile::remove(rig.path("kick.wav")));
    const RunResult r = rig.run({"convert", rig.project, rig.path("lost.slz")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.err.contains("warning: the sample of wave track 1 was not found"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("its triggers are kept")) << r.err.toStdString();
    const QJsonObject lost = rig.json(rig.path("lost.slz"));
    // The copy keeps the stored path, volume, frequency and triggers even though the sample could
    // not be loaded.
    EXPECT_EQ(lost["storedSamplePaths"], original["storedSamplePaths"]);
    EXPECT_EQ(lost["waveCells"], original["waveCells"]);
    EXPECT_EQ(lost["waveVolumes"], original["waveVolumes"]);
    EXPECT_EQ(lost["waveFrequencies"], original["waveFrequencies"]);
    // The one expected missingSamples entry; the original, converted while its sample still
    // existed, has none.
    QJsonObject missing;
    missing["track"] = 1;
    missing["storedPath"] = rig.path("kick.wav");
    missing["triggersKept"] = true;
    EXPECT_EQ(lost["missingSamples"].toArray(), QJsonArray{missing});
    EXPECT_EQ(original["missingSamples"].toArray(), QJsonArray{});
}

// Warnings and "storedSamplePaths" tell a sample the reader looked for and could not find from
// a path field it skips whole; both keep their triggers.
TEST(HeadlessCommands, StoredSamplePathsAndWhichTriggersWereKept) {
    // Triggers on tracks 1 and 2, whose path fields are damaged below, so the test can show those
    // triggers survive.
    CommandRig rig;
    rig.engine.store.WaveTriggers[1][1] = -1;
    rig.engine.store.WaveTriggers[2][2] = -1;
    ASSERT_TRUE(rig.file.WriteProject(rig.project));
    QByteArray bytes = readBytes(rig.project);
    // Skips the first path field to reach the second, the one for track index 1. Only its first
    // byte changes, so the field reads "x" because the rest stays NUL.
    char* field1 = bytes.data() + ProjectLayout::Paths + ProjectLayout::PathField;
    field1[0] = 'x'; // one character: skipped
    const QByteArray unterminated(ProjectLayout::PathField, 'a');
    std::memcpy(field1 + ProjectLayout::PathField, unterminated.constData(),
                ProjectLayout::PathField); // no NUL: skipped
    ASSERT_TRUE(writeBytes(rig.project, bytes));
    ASSERT_TRUE(QFile::remove(rig.path("kick.wav")));

    // Only the missing kick.wav should produce a warning. The two damaged fields are skipped
    // without a word, so "warning" appears exactly once.
    const RunResult converted = rig.run({"convert", rig.project, rig.path("copy.slf")});
    EXPECT_EQ(converted.exitCode, 0);
    EXPECT_TRUE(converted.err.contains("wave track 1 was not found"))
        << converted.err.toStdString();
    EXPECT_EQ(converted.err.count("warning"), 1) << converted.err.toStdString();

    // info reads the damaged file itself, not the converted copy.
    const QJsonObject j = rig.json(rig.project);
    const QJsonArray stored = j["storedSamplePaths"].toArray();
    ASSERT_EQ(stored.size(), 8);
    EXPECT_EQ(stored[0].toString(), rig.path("kick.wav"));
    // storedSamplePaths shows a skipped field as its raw text, while samplePaths stays empty for a
    // sample that is not loaded.
    EXPECT_EQ(stored[1].toString(), "x");
    EXPECT_EQ(stored[2].toString(), QString::fromLatin1(unterminated));
    EXPECT_EQ(stored[3].toString(), "");
    EXPECT_EQ(j["samplePaths"].toArray()[0].toString(), "");
    QJsonArray wave;
    wave.append(row({0, 0, -1}));
    wave.append(row({1, 1, -1}));
    wave.append(row({2, 2, -1}));
    wave.append(row({5, 12, 7}));
    wave.append(row({24, 0, -1}));
    EXPECT_EQ(j["waveCells"].toArray(), wave);

    const RunResult text = rig.run({"info", rig.project});
    // A missing sample and a skipped field get different wording. Both use 1-based track numbers:
    // index 0 is track 1, index 1 is track 2.
    EXPECT_TRUE(text.out.contains("sample of wave track 1 not found, its triggers kept: " +
                                  rig.path("kick.wav").toUtf8()))
        << text.out.toStdString();
    EXPECT_TRUE(text.out.contains("wave track 2 not read, its triggers kept: x"))
        << text.out.toStdString();
}

// Compares both MIDI forms with the bytes the program code builds from the same engine in this
// process.
TEST(HeadlessCommands, ExportMidiWritesTheSongOnceInEitherForm) {
    CommandRig rig;
    const QString mid = rig.path("song.mid");
    const RunResult r = rig.run({"export-midi", rig.project, mid});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    ModMIDI midi;
    SongPlayer player(rig.engine, midi);
    // The pass count is set to 4 before the expected bytes are built; the exported song must still
    // match them, so it is played once.
    rig.engine.vars.SongPassCount.store(4); // no recording kept aside: still once
    const MidiTrackBytes expected = player.midiFileBytes();
    const QByteArray file = readBytes(mid);
    EXPECT_EQ(MidiTrackBytes(file.begin(), file.end()), expected);
    // Byte 13 is the low byte of the MThd division field, and here it holds the tempo of 100.
    EXPECT_EQ(static_cast<std::uint8_t>(file[13]), 100); // division = tempo

    const QString smf = rig.path("song-standard.mid");
    const RunResult s = rig.run({"export-midi", rig.project, smf, "--standard"});
    ASSERT_EQ(s.exitCode, 0) << s.err.toStdString();
    const QByteArray standard = readBytes(smf);
    EXPECT_EQ(MidiTrackBytes(standard.begin(), standard.end()), standardMidiFileBytes(rig.engine));
    // Only the output file may exist under that name, so no temporary or backup file beside it
    // survives the export.
    EXPECT_EQ(QDir(rig.dir.path()).entryList({"song-standard.mid*"}),
              QStringList{"song-standard.mid"});
}

// With kit and synth cleared, every loud frame comes from the wave sample, so its onsets show
// where each pattern starts.
TEST(HeadlessCommands, RenderPlaysThePatternOrTheSongWithItsTail) {
    CommandRig rig;
    // Only the wave sample sounds, so its onsets can be found in the mix.
    for (int row = 0; row < Rows; ++row)
        for (int t = 0; t < Tracks; ++t) {
            ClearKitCell(rig.engine.store.KitCells[row][t]);
            ClearSynthCell(rig.engine.store.SynthCells[row][t]);
        }
    ASSERT_TRUE(rig.file.WriteProject(rig.project));
    // 6615 frames: 150 ms at 44.1 frames per millisecond.
    const long step = 150 * 441 / 10; // 150 ms at tempo 100
    // Two seconds at 44100 Hz are added after the music.
    const long tail = 2 * 44100;
    // Each case lists its options, the steps where the sample should start, and the music length
    // in steps. For example, the song 1, 2, 1 gives onsets at 0, 16 + 8 = 24 and 32, and lasts 48
    // steps.
    struct Case {
        QStringList options;
        std::vector<long> onsets; // of the wave sample, in steps
        long steps;               // music length
    } cases[] = {
        {{"--pattern", "1", "--passes", "2"}, {0, 16}, 32},
        {{"--pattern", "2"}, {8}, 16},
        {{}, {0, 24, 32}, 48}, // the song, once: patterns 1, 2, 1
        {{"--song"}, {0, 24, 32}, 48},
    };
    for (const Case& c : cases) {
        const QString out = rig.path("render.wav");
        // The case options go after the files, another order the parser must accept.
        const RunResult r = rig.run(QStringList{"render", rig.project, out} + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // No file named render.wav plus a suffix may remain after rendering.
        EXPECT_EQ(QDir(rig.dir.path()).entryList({"render.wav.*"}), QStringList());
        const std::vector<std::int16_t> s = wavFrames(out);
        const long frames = static_cast<long>(s.size() / 2);
        // Pattern 1 with two passes should give 32 × 6615 + 88200 = 299880 frames, within two
        // frames.
        EXPECT_NEAR(frames, c.steps * step + tail, 2) << c.options.join(' ').toStdString();
        std::vector<long> expected;
        for (long st : c.onsets)
            expected.push_back(st * step);
        // A gap of half a step, 3307 frames, is longer than the 2205-frame burst, yet short enough
        // that triggers one step apart still count as separate onsets.
        const std::vector<long> found = onsets(s, step / 2);
        // Extra onsets after the expected ones are allowed; only the first ones are compared, each
        // within one frame.
        ASSERT_GE(found.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(found[i], expected[i], 1) << c.options.join(' ').toStdString();
    }
}

// Every rejected command must exit with code 2, write exactly one line to standard error beginning
// with "steploom: ", and write nothing to standard output.
TEST(HeadlessCommands, BadInputGetsOneLineAndExitCode2) {
    CommandRig rig;
    // A fresh rig, saved without any song entries, is the project that export-midi and render must
    // refuse.
    ProjectRig empty;
    const QString noSong = rig.path("nosong.slf");
    ASSERT_TRUE(empty.file.WriteProject(noSong));
    const QString junk = rig.path("junk.slf");
    // A file whose content is not a project, used to make info --json fail.
    ASSERT_TRUE(writeBytes(junk, "not a project"));
    const QString out = rig.path("out.wav");
    const QStringList cases[] = {
        {"info"},
        {"info", rig.path("missing.slf")},
        {"info", junk, "--json"},
        {"info", rig.project, "--xml"},
        {"info", rig.project, rig.project},
        {"info", rig.project, "--json", "--json"},
        {"--buffer=3", "info", rig.project},
        {"convert", rig.project, rig.path("x.txt")},
        {"convert", rig.project, rig.path("no/such/folder/x.slz")},
        {"export-midi", noSong, rig.path("x.mid")},
        {"export-midi", noSong, rig.path("x.mid"), "--standard"},
        {"export-midi", rig.project, rig.path("x.mid"), "--format1"},
        {"export-midi", rig.project, rig.path("no/such/folder/x.mid"), "--standard"},
        {"render", rig.project, rig.path("x.mp3")},
        {"render", rig.project, out, "--pattern", "0"},
        {"render", rig.project, out, "--pattern", "101"},
        {"render", rig.project, out, "--passes", "2"},
        {"render", rig.project, out, "--pattern", "1", "--passes", "x"},
        {"render", rig.project, out, "--song", "--pattern", "1"},
        {"render", noSong, out},
        {"render", rig.project, rig.path("no/such/folder/x.wav")},
        {"render", rig.project, out, "--format", "mp3"},
        {"render", rig.project, out, "--format", "flac"}, // a .wav name
        {"render", rig.project, rig.path("x.flac"), "--format", "wav"},
        {"render", rig.project, out, "--bits", "20"},
        {"render", rig.project, out, "--bits", "24", "--bits", "24"},
        {"render", rig.project, out, "--rate", "22050"},
        {"render", rig.project, out, "--rate"},
        {"render", rig.project, out, "--stems", ""},
        {"render", rig.project, out, "--stems", rig.path("no/such/folder")},
        {"render", rig.project, out, "--threads", "0"},
    };
    for (const QStringList& args : cases) {
        const RunResult r = rig.run(args);
        EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.startsWith("steploom: ")) << r.err.toStdString();
        // Counting newlines enforces the single-line rule: a second message or an added usage text
        // would fail.
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
    // None of the render cases that name out.wav may leave that file behind.
    EXPECT_FALSE(QFile::exists(out));
}
