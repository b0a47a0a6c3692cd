// Paints the real editor, widgets and all, into PNG files at the three window sizes:
// editor-100.png (1200 × 580), editor-125.png (1500 × 726) and editor-150.png (1800 × 871), then
// at 125 % editor-help.png (the help overlay open), editor-presets.png (the preset list open:
// the menu is a window of its own, painted into the picture where it stands on screen),
// editor-focus.png (Tab pressed until the first knob, crossover, shows its focus ring) and
// editor-save.png (the Save dialog with a name typed into it).
//
//   quorvane_editor_snapshot [--sync] <output folder>      (under scripts/xvfb.sh on a headless machine)
//
// --sync opens the editor with the TEMPO lever on SYNC (the speed knob on its note scale).
// Needs a display (run under scripts/xvfb.sh on a headless machine). The user's own folders are never
// touched: HOME points at a temporary folder whose fresh update cache keeps the check offline.

#include <JuceHeader.h>

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"
#include "tools/MessageLoop.h"
#include "tools/ScratchHome.h"
#include "tools/BrokenPipes.h"

#include <cstdio>

void internWindowManagerAtoms(); // BareDisplay.cpp

namespace
{
bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

/** The editor with every other window on the desktop (open menus) painted where it stands. */
juce::Image snapshotWithWindows (juce::Component& editor)
{
    auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    juce::Graphics g (image);
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* window = desktop.getComponent (i);
        if (window == nullptr || window == &editor || ! window->isVisible())
            continue;
        const auto offset = window->getScreenPosition() - editor.getScreenPosition();
        g.drawImageAt (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), offset.x, offset.y);
    }
    return image;
}
} // namespace

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    const auto sync = argc > 1 && juce::String (argv[1]) == "--sync";
    if (sync)
    {
        --argc;
        ++argv;
    }
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: quorvane_editor_snapshot [--sync] <output folder>\n");
        return 2;
    }
    const auto outputDir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);

    const quorvane::tools::ScratchHome home;
    if (! home.isValid())
        return 1;

    internWindowManagerAtoms();

    auto result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juceInit;

        if (! outputDir.createDirectory())
        {
            std::fprintf (stderr, "quorvane_editor_snapshot: cannot create %s\n", argv[1]);
            result = 1;
        }
        else
        {
            QuorvaneEffectsAudioProcessor processor;
            if (sync)
                if (auto* p = processor.parameters.getParameter ("tremoloSync"))
                    p->setValueNotifyingHost (1.0f);

            std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
            const auto aspect = 1600.0f / 774.0f;
            for (const auto percent : quorvane::window::choices)
            {
                const auto width = juce::roundToInt ((float) percent * 0.75f / 100.0f * 1600.0f);
                editor->setSize (width, juce::roundToInt ((float) width / aspect));
                const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
                const auto file = outputDir.getChildFile ("editor-" + juce::String (percent) + ".png");
                if (! writePng (image, file))
                {
                    std::fprintf (stderr, "quorvane_editor_snapshot: cannot write %s\n", file.getFullPathName().toRawUTF8());
                    result = 1;
                }
            }

            // The help overlay, then the preset list, at the 125 % size.
            auto* ours = dynamic_cast<QuorvaneEffectsAudioProcessorEditor*> (editor.get());
            if (ours != nullptr)
            {
                editor->setSize (1500, 726);
                ours->getPresetBar().openTips();
                if (! writePng (editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f),
                                outputDir.getChildFile ("editor-help.png")))
                    result = 1;
                ours->getPresetBar().tipsPanel.reset();

                editor->addToDesktop (0);
                editor->setTopLeftPosition (40, 40);
                editor->setVisible (true);
                editor->toFront (true); // a menu closes at once unless this process has the focus
                quorvane::hosting::runMessageLoopFor (300); // let the window map first
                ours->getPresetBar().showList();
                quorvane::hosting::runMessageLoopFor (600);
                if (! writePng (snapshotWithWindows (*editor), outputDir.getChildFile ("editor-presets.png")))
                    result = 1;
                juce::PopupMenu::dismissAllActiveMenus();
                quorvane::hosting::runMessageLoopFor (100);

                // Keys go in as the window system delivers them, through the window's peer.
                const auto press = [&editor] (const juce::KeyPress& key)
                {
                    if (auto* peer = editor->getPeer())
                        peer->handleKeyPress (key);
                    quorvane::hosting::runMessageLoopFor (30);
                };
                editor->toFront (true); // the closed menu had the window system's focus
                for (int i = 0; i < 50 && editor->getPeer() != nullptr && ! editor->getPeer()->isFocused(); ++i)
                    quorvane::hosting::runMessageLoopFor (20);
                quorvane::hosting::runMessageLoopFor (200); // and its focus event has come in
                editor->grabKeyboardFocus();
                // Tab on until the first knob (crossover) holds the focus: the strip's six
                // controls and the POWER lever come before it.
                for (int i = 0; i < 20 && dynamic_cast<FaceplateKnob*> (juce::Component::getCurrentlyFocusedComponent()) == nullptr; ++i)
                    press (juce::KeyPress (juce::KeyPress::tabKey));
                if (! writePng (snapshotWithWindows (*editor), outputDir.getChildFile ("editor-focus.png")))
                    result = 1;

                ours->getPresetBar().saveAs();
                quorvane::hosting::runMessageLoopFor (100);
                for (auto c : juce::String ("Warm Pulse"))
                    press (juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), juce::ModifierKeys(), c));
                if (! writePng (snapshotWithWindows (*editor), outputDir.getChildFile ("editor-save.png")))
                    result = 1;
                press (juce::KeyPress (juce::KeyPress::escapeKey));
            }
            editor.reset();
        }
    }

    return result;
}
