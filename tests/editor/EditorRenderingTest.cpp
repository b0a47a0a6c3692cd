#include "editor/EditorTestSupport.h"

#include <set>

using namespace quorvane::test;

namespace
{
juce::File snapshotFolder()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("editor-snapshots");
}

/** How many distinct colours a coarse grid over an area holds: a plain fill has one. */
int distinctColours (const juce::Image& image, juce::Rectangle<int> area)
{
    std::set<juce::uint32> colours;
    for (int y = area.getY(); y < area.getBottom(); y += 7)
        for (int x = area.getX(); x < area.getRight(); x += 7)
            colours.insert (image.getPixelAt (x, y).getARGB());
    return (int) colours.size();
}
} // namespace

TEST_F (EditorTest, PaintsTheFaceplateAtEverySize)
{
    open();
    ASSERT_TRUE (snapshotFolder().createDirectory());
    for (const auto percent : quorvane::window::choices)
    {
        editor->getPresetBar().onSize (percent);
        const auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
        const auto file = snapshotFolder().getChildFile ("editor-" + juce::String (percent) + ".png");
        file.deleteFile();
        {
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }

        const auto zoom = (float) image.getWidth() / 1600.0f;
        const auto toPixels = [zoom] (juce::Rectangle<float> layoutArea) { return (layoutArea * zoom).toNearestInt(); };
        SCOPED_TRACE (percent);
        EXPECT_EQ (image.getWidth(), juce::roundToInt ((float) percent * 12.0f));

        // The face is a picture, not a fill; the speed knob's red cap sits on it at its place.
        EXPECT_GT (distinctColours (image, toPixels ({ 0.0f, 54.0f, 1600.0f, 720.0f })), 500);
        const auto cap = image.getPixelAt (juce::roundToInt (916.59f * zoom), juce::roundToInt ((297.0f + 54.0f + 20.0f) * zoom));
        EXPECT_GT (cap.getRed(), cap.getGreen() + 40) << cap.toDisplayString (true);

        // The strip above stays dark.
        EXPECT_LT (image.getPixelAt (image.getWidth() / 2, juce::roundToInt (20.0f * zoom)).getBrightness(), 0.1f);
    }
}
