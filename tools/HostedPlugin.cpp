/*
 * Hosts a plug-in outside a DAW and measures what it does to a sine. loadPlugin picks the format
 * from the bundle's extension, collects the matching descriptions and instantiates the first; when
 * it cannot, it returns null with the reason in `error`. processTestSignal takes a processor
 * through one prepare, process and release cycle, summing energy block by block so that no output
 * has to be kept.
 */
#include "tools/HostedPlugin.h"

namespace quorvane::hosting
{
std::unique_ptr<juce::AudioPluginInstance> loadPlugin (const juce::File& bundle, double sampleRate, int blockSize,
                                                       juce::String& error)
{
    juce::OwnedArray<juce::PluginDescription> found;
    std::unique_ptr<juce::AudioPluginFormat> format;

    if (bundle.hasFileExtension ("vst3"))
    {
        format = std::make_unique<juce::VST3PluginFormat>();
        format->findAllTypesForFile (found, bundle.getFullPathName());
    }
    else if (bundle.hasFileExtension ("lv2"))
    {
        format = std::make_unique<juce::LV2PluginFormat>();
        // LV2 types are looked up by URI, not by path, so the parent folder is scanned for URIs.
        // That can turn up neighbouring bundles too, hence the filter on the product name below.
        const auto uris = format->searchPathsForPlugins (juce::FileSearchPath (bundle.getParentDirectory().getFullPathName()),
                                                         false, false);
        for (const auto& uri : uris)
        {
            juce::OwnedArray<juce::PluginDescription> types;
            format->findAllTypesForFile (types, uri);
            // `types` deletes its descriptions at the end of each pass, so a match is copied into
            // `found`.
            for (auto* t : types)
                if (t->name == QUORVANE_PRODUCT_NAME)
                    found.add (new juce::PluginDescription (*t));
        }
    }
    else
    {
        error = "not a .vst3 or .lv2 bundle: " + bundle.getFullPathName();
        return {};
    }

    if (found.isEmpty())
    {
        error = "no plug-in found in " + bundle.getFullPathName();
        return {};
    }

    return format->createInstanceFromDescription (*found.getFirst(), sampleRate, blockSize, error);
}

SignalReport processTestSignal (juce::AudioProcessor& plugin, double sampleRate, int blockSize, double seconds)
{
    const auto channels = std::max (plugin.getTotalNumInputChannels(), plugin.getTotalNumOutputChannels());
    plugin.setNonRealtime (false);
    plugin.prepareToPlay (sampleRate, blockSize);

    const auto total = (int) (seconds * sampleRate);
    const auto window = (int) (0.01 * sampleRate);
    // At 48 kHz a window is 480 samples, and the first 4800 samples are left out of the window
    // levels, though not out of rmsOutDb.
    const auto skip = (int) (0.1 * sampleRate);
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;

    double sumIn = 0.0, sumOut = 0.0, windowSum = 0.0;
    int windowCount = 0;
    SignalReport report;
    // Start values outside the real levels, so the first full window replaces both. They stay as
    // they are when the run is too short to fill one.
    report.minWindowDb = 1000.0;
    report.maxWindowDb = -1000.0;

    for (int start = 0; start < total; start += blockSize)
    {
        const auto n = std::min (blockSize, total - start);
        buffer.setSize (channels, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            const auto x = (float) (0.25 * std::sin (juce::MathConstants<double>::twoPi * 220.0 * (start + i) / sampleRate));
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, x);
            sumIn += (double) x * x;
        }

        plugin.processBlock (buffer, midi);

        for (int i = 0; i < n; ++i)
        {
            const auto y = buffer.getSample (0, i);
            report.allFinite = report.allFinite && std::isfinite (y);
            sumOut += (double) y * y;
            if (start + i >= skip)
            {
                windowSum += (double) y * y;
                // Windows follow each other without overlap, and an unfilled last one is dropped.
                if (++windowCount == window)
                {
                    const auto db = juce::Decibels::gainToDecibels (std::sqrt (windowSum / window), -120.0);
                    report.minWindowDb = std::min (report.minWindowDb, db);
                    report.maxWindowDb = std::max (report.maxWindowDb, db);
                    windowSum = 0.0;
                    windowCount = 0;
                }
            }
        }
    }

    plugin.releaseResources();
    report.rmsInDb = juce::Decibels::gainToDecibels (std::sqrt (sumIn / std::max (total, 1)), -120.0);
    report.rmsOutDb = juce::Decibels::gainToDecibels (std::sqrt (sumOut / std::max (total, 1)), -120.0);
    return report;
}
} // namespace quorvane::hosting
