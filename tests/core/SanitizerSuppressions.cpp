// ThreadSanitizer suppressions built into core_tests. FluidSynth loads a SoundFont's samples on
// OpenMP worker threads; libgomp is not instrumented, so its own (correct) hand-offs between
// those threads look like races. Nothing of ours runs there. Ignored by other builds.
extern "C" const char* __tsan_default_suppressions();
extern "C" const char* __tsan_default_suppressions() {
    return "called_from_lib:libgomp.so.1\n"
           "race:libgomp.so.1\n";
}
