// One wave track's sample as the main window shows it: the display name in LblSample and the
// full path kept with it. Both are empty while the slot is free. A project's sample that was not
// found keeps its stored path and name, marked missing: it has no buffer and plays nothing, and
// the project's triggers for it are kept until it is found or replaced. The sound buffer lives
// in SoundBuffers under the same index; the slot's volume, frequency and enabled state are the
// TrackMixer's. UI thread.
#pragma once

#include <QString>

namespace steploom {

struct WaveSlot {
    QString name; // the file name without its last four characters ("kick"), or without
                  // ".flac" or ".aiff"
    QString path; // what the project file stores and the last run remembers
    bool missing = false; // a project's sample not found: path and name kept, no buffer

    bool holdsSample() const { return !name.isEmpty() && !missing; }
};

} // namespace steploom
