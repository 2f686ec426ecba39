// One replay of a song text (the user's song, or the robot melody): the text, the position
// (1-based index of the last character taken, 0 before the start), the pause of the last time
// mark read, the clock at the last check, the slot the text was loaded from and whether it
// changed since. Plain data of the piano window, UI thread.
#pragma once

#include "piano/SongText.h"

namespace steploom {

struct ReplayState {
    SongText text;
    qsizetype position = 0;
    int wait = 0;
    qint64 elapsed = 0;
    int slot = 0;
    bool modified = false;
};

} // namespace steploom
