// Loads built plug-ins through the framework's hosting, as a DAW does, and prints what a host sees.
// Usage: quorvane_host_check <bundle.vst3 | bundle.lv2>...

#include "tools/HostedPlugin.h"
#include "tools/BrokenPipes.h"

namespace
{
// Loads each bundle named on the command line through the hosting helpers and prints its identity,
// buses, latency, parameters and programs, then the levels of a test tone run through it. main()
// starts the framework before any plug-in is loaded and handles bundles one after another, each
// instance being released before the next is loaded. A bundle that fails to load ends the whole
// process with status 1, so later ones are not examined. The signal figures are printed for the
// reader and do not affect the exit status.
void report (const juce::File& bundle)
{
    std::cout << "== " << bundle.getFullPathName() << "\n";

    juce::String error;
    auto plugin = quorvane::hosting::loadPlugin (bundle, 48000.0, 512, error);
    if (plugin == nullptr)
    {
        std::cout << "   FAILED to load: " << error << "\n";
        std::exit (1);
    }

    const auto& desc = plugin->getPluginDescription();
    std::cout << "   name: " << plugin->getName() << " (" << desc.pluginFormatName << ", " << desc.manufacturerName
              << ", version " << desc.version << ")\n";

    auto layoutText = [] (const juce::AudioChannelSet& set) { return set.getDescription(); };
    for (const auto isInput : { true, false })
        for (int b = 0; b < plugin->getBusCount (isInput); ++b)
            if (auto* bus = plugin->getBus (isInput, b))
                std::cout << "   " << (isInput ? "input" : "output") << " bus " << b << ": " << bus->getName() << ", "
                          << layoutText (bus->getCurrentLayout()) << "\n";

    std::cout << "   latency: " << plugin->getLatencySamples() << " samples, tail: " << plugin->getTailLengthSeconds()
              << " s\n";

    const auto& params = plugin->getParameters();
    std::cout << "   parameters (" << params.size() << "):\n";
    for (auto* p : params)
    {
        // Padding aligns the columns but never cuts, so a name longer than 20 characters pushes
        // its value to the right.
        std::cout << "     " << juce::String (p->getParameterIndex()).paddedLeft (' ', 2) << "  "
                  << p->getName (64).paddedRight (' ', 20) << " " << p->getCurrentValueAsText();
        if (p->getLabel().isNotEmpty())
            std::cout << " [" << p->getLabel() << "]";
        std::cout << "\n";
    }
    if (auto* bypass = plugin->getBypassParameter())
        std::cout << "   bypass parameter: " << bypass->getName (64) << "\n";

    std::cout << "   programs (" << plugin->getNumPrograms() << "):";
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        std::cout << (i == 0 ? " " : ", ") << i << " \"" << plugin->getProgramName (i) << "\"";
    std::cout << "\n";

    // Uses the sample rate and block size given to loadPlugin(), so keep the two calls in step. It
    // comes last, so the values listed above are those from before any audio has run.
    const auto r = quorvane::hosting::processTestSignal (*plugin, 48000.0, 512, 2.0);
    std::cout << juce::String::formatted ("   test signal 220 Hz: in %.1f dBFS RMS, out %.1f dBFS RMS; "
                                          "10 ms windows %.1f to %.1f dB (%s)\n",
                                          r.rmsInDb, r.rmsOutDb, r.minWindowDb, r.maxWindowDb,
                                          r.allFinite ? "all finite" : "NON-FINITE OUTPUT");
}
} // namespace

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    // The variable shares its name with the namespace, yet juce::File below still compiles because
    // lookup before "::" ignores variables.
    juce::ScopedJuceInitialiser_GUI juce;

    if (argc < 2)
    {
        std::cerr << "usage: quorvane_host_check <bundle.vst3 | bundle.lv2>...\n";
        return 2;
    }

    for (int i = 1; i < argc; ++i)
        report (juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

    return 0;
}
