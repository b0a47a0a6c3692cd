// Writes a picture of the faceplate as the editor paints it with every control at its default:
// the real editor's faceplate, widgets and all, without the preset strip above it.
//
//   quorvane_faceplate_preview [--sync] <out.png> [width in pixels] [x y w h: a part of the face, in layout units]
//
// --sync shows the TEMPO lever on SYNC and the speed knob on its note scale.

#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tools/ScratchHome.h"
#include "tools/BrokenPipes.h"

#include <cstdio>
#include <cstdlib>

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    const auto sync = argc > 1 && juce::String (argv[1]) == "--sync";
    if (sync)
    {
        --argc;
        ++argv;
    }
    if (argc != 2 && argc != 3 && argc != 7)
    {
        std::fprintf (stderr, "usage: quorvane_faceplate_preview [--sync] <out.png> [width] [x y w h]\n");
        return 2;
    }
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    const quorvane::tools::ScratchHome home;
    if (! home.isValid())
        return 1;

    juce::Image out;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        QuorvaneEffectsAudioProcessor processor;
        if (sync)
            if (auto* p = processor.parameters.getParameter ("tremoloSync"))
                p->setValueNotifyingHost (1.0f);

        QuorvaneEffectsAudioProcessorEditor editor (processor);
        auto& faceplate = editor.getFaceplate();

        // The faceplate's own coordinates are layout units, whatever size the editor opened at.
        auto area = faceplate.getLocalBounds().toFloat();
        if (argc == 7)
            area = { (float) std::atof (argv[3]), (float) std::atof (argv[4]), (float) std::atof (argv[5]), (float) std::atof (argv[6]) };
        const auto width = argc >= 3 ? std::atoi (argv[2]) : 1200;
        if (width <= 0 || area.isEmpty())
        {
            std::fprintf (stderr, "quorvane_faceplate_preview: nothing to draw\n");
            return 2;
        }
        const auto zoom = (float) width / area.getWidth();

        out = juce::Image (juce::Image::RGB, width, juce::roundToInt (area.getHeight() * zoom), true);
        juce::Graphics g (out);
        g.fillAll (juce::Colour (QuorvaneEffectsAudioProcessorEditor::backdrop));
        g.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (zoom));
        faceplate.paintEntireComponent (g, true);
    }

    file.deleteFile();
    juce::FileOutputStream stream (file);
    if (! stream.openedOk() || ! juce::PNGImageFormat().writeImageToStream (out, stream))
    {
        std::fprintf (stderr, "quorvane_faceplate_preview: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
