// quorvane-render: audio files through the plug-in's processor, offline. See usage() for the
// command line; the work is in Render.cpp so the tests drive it in-process.

#include "tools/Render.h"
#include "tools/BrokenPipes.h"

#include <iostream>
#include <unistd.h>

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    juce::ScopedJuceInitialiser_GUI juceInit;
    namespace render = quorvane::render;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto parsed = render::parseArguments (args);
    if (parsed.help)
    {
        std::cout << render::usage();
        return render::done;
    }
    if (parsed.error.isNotEmpty())
    {
        std::cerr << "quorvane-render: " << parsed.error << "\n\n" << render::usage();
        return render::badArguments;
    }

    // A bar on a terminal only; a script reading stderr gets no control characters.
    const auto onTerminal = isatty (STDERR_FILENO) != 0;
    int shown = -1;
    auto progress = [&shown] (double fraction)
    {
        const auto percent = (int) (fraction * 100.0);
        if (percent == shown)
            return;
        shown = percent;
        const auto filled = percent * 40 / 100;
        std::cerr << "\r[" << std::string ((size_t) filled, '#') << std::string ((size_t) (40 - filled), ' ') << "] "
                  << percent << "%" << std::flush;
    };

    const auto report = render::run (parsed.options, onTerminal ? std::function<void (double)> (progress) : nullptr);
    if (shown >= 0)
        std::cerr << "\r" << std::string (48, ' ') << "\r" << std::flush;

    if (! report.ok())
    {
        std::cerr << "quorvane-render: " << report.reason << "\n";
        if (report.exitCode == render::badArguments)
            std::cerr << "\n" << render::usage();
        return report.exitCode;
    }
    std::cout << render::summary (parsed.options, report) << "\n";
    return render::done;
}
