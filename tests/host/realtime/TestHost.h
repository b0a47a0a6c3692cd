#pragma once

// A host of our own for the built plug-in, with none of the framework's hosting in between: what
// runs on its audio thread inside the plug-in's process function is the plug-in's alone.

#include "CallCounter.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::rt
{
struct Parameter
{
    std::string name;  ///< the identifier (LV2) or title (VST3) the host knows it by
    float low, high;   ///< the two values automation alternates between, in the format's units
    bool power, in;    ///< the POWER switch (masterBypass) or the IN button (tremoloOn)
    bool wrapper;      ///< added by the format's wrapper (VST3's program), not one of the plug-in's own

    /** One of the plug-in's own settings other than POWER and IN, which the processor keeps opposite. */
    bool isPlainKnob() const { return ! power && ! in && ! wrapper; }
};

struct Transport
{
    bool playing = false;
    double bpm = 120.0;
    double ppq = 0.0;        ///< position in quarter notes
    int64_t samples = 0;     ///< position in samples
};

class TestHost
{
public:
    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;

    virtual ~TestHost() = default;

    const std::vector<Parameter>& parameters() const { return params; }

    /** Host-side preparation of the next block, never counted. */
    virtual void setParameter (size_t index, float value) = 0;
    virtual void setTransport (const Transport&) = 0;
    /** The host's own bypass, where it is not one of the plug-in's parameters (LV2's enabled port). */
    virtual bool hasHostBypass() const { return false; }
    virtual void setHostBypass (bool) {}
    /** Blocks longer than the host told the plug-in to expect (LV2 hosts without a bound pass
        any length): the next blocks run four times as many frames and more; false where the
        format has no such blocks. */
    virtual bool setLongBlocks (bool) { return false; }

    /** One block through the plug-in; returns what its process function called on this thread. */
    Counts processBlock()
    {
        beforeRun();
        startCounting();
        run();
        const auto counts = stopCounting();
        afterRun();
        return counts;
    }

    /** Opens the plug-in's editor in a window of the host's, as a musician does: the calling
        thread is the host's UI thread from then on, and runs the editor's events through
        idleEditor until closeEditor. False with `error` set when it cannot open. */
    virtual bool openEditor (std::string& error) = 0;
    /** One turn of the UI thread's loop; waits a few milliseconds at most. */
    virtual void idleEditor() = 0;
    virtual void closeEditor() = 0;

    /** The value the plug-in last reported to the host for a parameter (VST3), or runs by its
        saved state (LV2, whose host hears it only through the editor), in the format's units. */
    virtual std::optional<float> reported (size_t index) = 0;
    virtual void forgetReports() = 0;

    /** The plug-in's state as the host saves it in a session, and a restore of one as hosts do
        (the component's, then the controller's); VST3 only: empty and false elsewhere. Main thread. */
    virtual std::vector<char> saveState() { return {}; }
    virtual bool restoreState (const std::vector<char>&) { return false; }
    /** Tells the plug-in's controller a value the host now holds, as hosts do beside the audio
        thread's change when they automate (VST3). Main thread. */
    virtual void hostHolds (size_t, float) {}

protected:
    /** A quiet, busy input (every sample different) for one channel of a block. */
    static void fillInput (float* channel, int index)
    {
        for (int i = 0; i < blockSize; ++i)
            channel[i] = 0.25f * (float) ((i * 7 + index * 3) % 17) / 17.0f - 0.125f;
    }

    static bool fail (std::string& error, std::string message)
    {
        error = std::move (message);
        return false;
    }

    virtual void beforeRun() {}
    /** The plug-in's process function and nothing else. */
    virtual void run() = 0;
    virtual void afterRun() {}

    std::vector<Parameter> params;
};

/** Loads the bundle and gets it ready to process stereo blocks; null with `error` set on failure. */
std::unique_ptr<TestHost> loadLv2 (const std::string& bundle, std::string& error);
std::unique_ptr<TestHost> loadVst3 (const std::string& bundle, std::string& error);
} // namespace quorvane::rt
