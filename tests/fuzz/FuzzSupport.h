#pragma once

#include <JuceHeader.h>

#include <cstdlib>

namespace quorvane::fuzz
{
/** JUCE once, and user folders in a temporary home, for the life of the fuzzing process. */
inline void initialise()
{
    static char pattern[] = "/tmp/quorvane-fuzz-home-XXXXXX";
    if (const auto* home = mkdtemp (pattern))
        setenv ("HOME", home, 1);
    unsetenv ("XDG_CONFIG_HOME");
    unsetenv ("XDG_DATA_HOME");
    static juce::ScopedJuceInitialiser_GUI* juceInit = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceInit);
}

/** Stops the run with a message libFuzzer records as a crash. */
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}
} // namespace quorvane::fuzz

// Every target is one source file, so the fuzzer's start-up hook lives here once.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    quorvane::fuzz::initialise();
    return 0;
}
