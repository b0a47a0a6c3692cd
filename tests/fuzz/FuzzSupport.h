#pragma once

#include <JuceHeader.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace quorvane::fuzz
{
/** JUCE once, and user folders and temporary files in a temporary home, for the life of the
    fuzzing process. The home is in memory where the system has a folder there: inputs go through
    files, and a disk's file system writes a rewritten file out as it closes, which cost more than
    the input itself. */
inline void initialise()
{
    static std::string pattern = std::string (juce::File ("/dev/shm").isDirectory() ? "/dev/shm" : "/tmp")
                               + "/quorvane-fuzz-home-XXXXXX";
    if (const auto* home = mkdtemp (pattern.data()))
    {
        setenv ("HOME", home, 1);
        setenv ("TMPDIR", home, 1);
        std::atexit ([] { juce::File (pattern).deleteRecursively(); });
    }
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

/** Makes `file` hold exactly these bytes. Not through the framework's streams, which wait for the
    disk on every write: this process reads the file back at once and it need not outlive it. */
inline void writeInput (const juce::File& file, const uint8_t* data, size_t size)
{
    auto* out = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    const auto written = out != nullptr && (size == 0 || std::fwrite (data, 1, size, out) == size);
    if (out == nullptr || std::fclose (out) != 0 || ! written)
        fail ("could not write the input to a file");
}
} // namespace quorvane::fuzz

// Every target is one source file, so the fuzzer's start-up hook lives here once.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    quorvane::fuzz::initialise();
    return 0;
}
