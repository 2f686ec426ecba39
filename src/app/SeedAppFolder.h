// The user's data folder is seeded from the data installed with the program (background picture,
// robot melodies, chords.txt): every installed file that the folder does not hold yet is copied
// in, so a first start finds them and a newer installation adds its new files, while files the
// user changed are kept. UI thread, at start before the main window loads.
#pragma once

#include <QString>

namespace steploom {

// The folder of the installed data: beside the program (../share/steploom), the install
// prefix, or the source tree's data/ for a program run from its build folder. Empty when none
// exists.
QString InstalledDataFolder();

// Copies each file of `from` (sub-folders included) that `to` does not hold. Returns how many
// files were copied; failures are skipped.
int SeedAppFolder(const QString& from, const QString& to);

} // namespace steploom
