#pragma once

#include <JuceHeader.h>

namespace quorvane::hosting
{
/** Loads a built plug-in through the framework's hosting, the way a DAW does. Message thread.
    `bundle` is a .vst3 bundle or a .lv2 bundle folder. */
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error);

/** Levels of a processed test signal. */
struct SignalReport
{
    double rmsInDb = 0.0, rmsOutDb = 0.0;
    double minWindowDb = 0.0, maxWindowDb = 0.0; ///< 10 ms windows of the output after the first 100 ms
    bool allFinite = true;
};

/** Runs `seconds` of a 220 Hz sine at −12 dBFS through the plug-in in blocks of `blockSize`. */
SignalReport processTestSignal (juce::AudioProcessor& plugin, double sampleRate, int blockSize, double seconds);
} // namespace quorvane::hosting
