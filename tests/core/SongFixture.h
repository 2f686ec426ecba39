// A project on the virtual clock for song tests: the song list and the cells of its patterns
// (patterns numbered from 1, as the song list holds them).
#pragma once

#include "engine/Engine.h"
#include "audio/SoundBuffers.h"
#include "audio/VirtualTimerService.h"

#include <initializer_list>

namespace steploom::test {

struct SongProject {
    VirtualTimerService timers;
    RecordingSoundBuffers buffers;
    Engine engine{timers, buffers};

    void song(std::initializer_list<int> patterns) {
        int i = 0;
        for (int p : patterns)
            engine.store.SongArrangement[i++] = static_cast<std::uint8_t>(p);
    }
    void synthNote(int pattern, int step, int track, int note, float length) {
        SynthCell& c = engine.store.SynthCells[(pattern - 1) * 16 + step][track];
        MakeSynthCell(c, track, note, engine.mixer.synthVolume(track));
        c.length = length;
    }
    void kitHit(int pattern, int step, int track) {
        MakeKitCell(engine.store.KitCells[(pattern - 1) * 16 + step][track],
                    engine.mixer.kitInstrument(track), engine.mixer.kitVolume(track));
    }
};

} // namespace steploom::test
