// The stems of an audio export: one per synth and wave track the render plays (a track with at
// least one note or trigger in the patterns played; a wave track also needs its sample), named
// after its track ("Synth 2 Bright Acoustic Piano", "Wave 3 clap"), and one for the kit: "Kit",
// or "Kit 1 Bass Drum 1" when one kit track plays. The kit's tracks share one stem because the
// synth's drum notes act on each other (a note cuts another off: the hi-hats as General MIDI
// says, and in the installed SoundFonts many more pairs), so kit tracks rendered apart would
// not sum to the kit that plays them together.
//
// Pure functions of the project's cells; call them where the engine may be read (the thread that
// owns it).
#pragma once

#include "song/ExportPart.h"

#include <QString>
#include <QStringList>

#include <bitset>
#include <vector>

namespace steploom {

// A stem: the MIDI channels of the synth it carries (the kit's, or a synth track's), or the
// wave track it carries.
struct ExportStem {
    QString name;
    std::bitset<16> channels;
    std::bitset<8> waves;
};

// The stems of the patterns `patterns` (0-based, in playing order, repeats allowed).
// `sampleNames`: the names of the wave tracks' samples that play ("" for none).
std::vector<ExportStem> ExportStems(const Engine& engine, const std::array<QString, 8>& sampleNames,
                                    const std::vector<int>& patterns);

// A stem's name as a file name: no '/' or control characters (each becomes '_'), no leading
// '.', '-' or blanks, at most 100 characters; "track" when nothing is left.
QString SafeFileName(const QString& name);
// The names made unique in order: a repeated name gets " (2)", " (3)"... (compared without
// case, as some file systems do).
QStringList UniqueNames(const QStringList& names);

} // namespace steploom
