// The windowed program: start-up of the services, the main window, and the event loop.
// Call from main() on the main thread.
#pragma once

namespace steploom {

// Options: --audio=auto|jack|pulse|alsa[:DEVICE]|null|wav:FILE, --buffer=FRAMES, --verbose,
// --soundfont=FILE, --no-splash, --demo (a small pattern with drums, notes and a sample, for a
// first look), --autoplay (press Play once the command line's project is open), --screenshot=FILE
// (save the main window as a PNG shortly after it shows, then quit). Returns the exit code.
int runGui(int argc, char** argv);

} // namespace steploom
