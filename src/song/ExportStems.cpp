/*
 * Scans the cells of the patterns to be played for kit note-ons on the kit channel, synth
 * note-ons, and wave triggers on tracks whose sample plays. It then builds the stems in order: at
 * most one kit stem, one stem per used synth track, and one per used wave track. SafeFileName and
 * UniqueNames turn the stem names into file names for AudioExport.
 */
#include "song/ExportStems.h"

#include "engine/InstrumentNames.h"
#include "system/MidiWord.h"

#include <algorithm>
#include <array>

namespace steploom {

std::vector<ExportStem> ExportStems(const Engine& e, const std::array<QString, 8>& sampleNames,
                                    const std::vector<int>& patterns) {
    const PatternStore& s = e.store;
    const int steps = e.vars.PatternLastStep.load() + 1;
    std::array<bool, Tracks> kitUsed{}, synthUsed{}, waveUsed{};
    for (int p : patterns) {
        // Each pattern owns StepsPerPattern rows, of which only the first PatternLastStep + 1
        // play; a repeated pattern is simply scanned again.
        for (int row = p * StepsPerPattern; row < p * StepsPerPattern + steps; ++row) {
            for (int t = 0; t < Tracks; ++t) {
                const auto kit = static_cast<std::uint32_t>(loadWord(s.KitCells[row][t].noteOn));
                // A zero word is an empty cell; a kit note counts only on the kit channel.
                if (kit != 0 && MidiWord::channel(kit) == ExportPart::KitChannel) {
                    kitUsed[t] = true;
                }
                const SynthCell& c = s.SynthCells[row][t];
                if (loadWord(c.noteOn) != 0) {
                    synthUsed[t] = true;
                }
                // A trigger on a wave track with no playing sample makes no stem.
                if (loadWord(s.WaveTriggers[row][t]) != 0 && !sampleNames[t].isEmpty()) {
                    waveUsed[t] = true;
                }
            }
        }
    }

    std::vector<ExportStem> stems;
    // The kit: one stem for all its tracks, since the synth's drum notes act on each other
    // (one cuts another off, as the hi-hats do, and more than that in the General MIDI
    // SoundFonts): rendered apart, they would not sum to the kit.
    {
        ExportStem kit;
        QStringList names;
        for (int t = 0; t < Tracks; ++t) {
            if (!kitUsed[t]) continue;
            // Every kit track shares channel 9, so the bit is the same however many tracks are
            // used.
            kit.channels.set(ExportPart::KitChannel);
            names << QStringLiteral("Kit %1 %2")
                         .arg(t + 1)
                         .arg(QString::fromStdString(DrumName(e.mixer.kitInstrument(t))))
                         .trimmed();
        }
        if (!names.isEmpty()) {
            // One kit track keeps its full name, such as "Kit 1 Bass Drum 1"; more give "Kit";
            // none, no kit stem.
            kit.name = names.size() == 1 ? names.front() : QStringLiteral("Kit");
            stems.push_back(kit);
        }
    }
    for (int t = 0; t < Tracks; ++t) {
        if (!synthUsed[t]) continue;
        ExportStem stem;
        stem.channels.set(t);
        // trimmed() drops the trailing space left when the program's name is empty.
        stem.name = QStringLiteral("Synth %1 %2")
                        .arg(t + 1)
                        .arg(QString::fromStdString(ProgramName(e.mixer.synthProgram(t))))
                        .trimmed();
        stems.push_back(stem);
    }
    for (int t = 0; t < Tracks; ++t) {
        if (!waveUsed[t]) continue;
        ExportStem stem;
        stem.waves.set(t);
        stem.name = QStringLiteral("Wave %1 %2").arg(t + 1).arg(sampleNames[t]).trimmed();
        stems.push_back(stem);
    }
    return stems;
}

QString SafeFileName(const QString& name) {
    QString safe;
    for (const QChar c : name)
        safe += (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) ? QChar(u'_') : c;
    // Leading dots, dashes and blanks go, then the rest is cut to 100 characters: "..-Kit" becomes
    // "Kit".
    while (!safe.isEmpty() && (safe[0] == u'.' || safe[0] == u'-' || safe[0].isSpace()))
        safe.remove(0, 1);
    safe = safe.left(100).trimmed();
    return safe.isEmpty() ? QStringLiteral("track") : safe;
}

QStringList UniqueNames(const QStringList& names) {
    QStringList unique;
    for (const QString& name : names) {
        QString candidate = name;
        // The comparison ignores case: "Kit", "kit" become "Kit", "kit (2)".
        for (int n = 2; unique.contains(candidate, Qt::CaseInsensitive); ++n)
            candidate = QStringLiteral("%1 (%2)").arg(name).arg(n);
        unique << candidate;
    }
    return unique;
}

} // namespace steploom
