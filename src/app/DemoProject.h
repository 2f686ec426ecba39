// The --demo project, for a first look: a beat on the kit, a bass line and a chord on the
// synth, a clap sample on the wave track (written to the temporary folder). UI thread.
#pragma once

namespace steploom {

class Engine;
class FrmStepLoom;
class WaveSlots;

void loadDemo(Engine& engine, WaveSlots& waveSlots, FrmStepLoom& window);

} // namespace steploom
