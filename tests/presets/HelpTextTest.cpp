/*
 * Exercises the preset bar's help overlay by opening it with a simulated click on the bar and
 * reading the resulting panel directly. The content tables are pinned first, then the layout made
 * from them, the way the panel covers its parent, and the pixels it paints. Closing runs in two
 * stages: the panel hides at once and leaves its parent later through a posted message, so tests
 * that check the removal pump the message loop. The bar owns the panel and replaces it at the next
 * opening, which makes an earlier panel pointer stale.
 */
#include "PresetBarSupport.h"

using namespace quorvane;
using presets::PresetBar;

namespace
{
/** Stands in for the editor: a dark area holding the bar, optionally scaled like the faceplate. */
struct Host : public juce::Component
{
    // The opaque fill gives the paint test a known colour beneath the translucent shade.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff140d10)); }
};

// Member order matters: the bar is built from the processor's preset manager, so the processor
// comes before it. Destruction runs in reverse, so the bar goes before the host that it is a child
// of.
class HelpTextTest : public testing::Test
{
protected:
    test::TempPresetRoot root;
    QuorvaneEffectsAudioProcessor processor;
    Host host;
    PresetBar bar { processor.presetManager, test::faceplateTypeface() };
    test::BarSeams seams { bar };

    void SetUp() override
    {
        // The bar has to hold its tips before the first click, because the panel's text blocks are
        // laid out from them on opening.
        const auto content = presets::helpContent();
        bar.tips = content.tips;
        bar.sections = content.sections;
        host.setSize (1600, 774);
        bar.setBounds (0, 0, 1600, 54);
        host.addAndMakeVisible (bar);
    }

    PresetBar::TipsPanel* openHelp()
    {
        // The button spans x 1557 to 1579 on a 1600-wide bar, so 1570 lands inside it. Calling
        // mouseUp directly skips hit testing, so a panel already lying over the bar does not
        // swallow the click.
        bar.mouseUp (test::mouseAt (bar, { 1570.0f, 26.0f }));
        return bar.tipsPanel.get();
    }

    // The pointers refer into text.blocks and last no longer than that vector stays unchanged.
    static std::vector<const PresetBar::HelpText::Block*> headings (const PresetBar::HelpText& text)
    {
        std::vector<const PresetBar::HelpText::Block*> result;
        for (const auto& b : text.blocks)
            if (b.isHeading)
                result.push_back (&b);
        return result;
    }
};
} // namespace

TEST (HelpContent, TablesAsShown)
{
    const auto content = presets::helpContent();
    ASSERT_EQ (content.tips.size(), 7u);
    EXPECT_EQ (content.tips[0].label, "Drag up or right");
    EXPECT_EQ (content.tips[5].text, "Lists every preset; the arrows step through them");
    EXPECT_EQ (content.tips[6].label, "Click IN or POWER");

    ASSERT_EQ (content.sections.size(), 2u);
    EXPECT_EQ (content.sections[0].title, "Tremolo");
    ASSERT_EQ (content.sections[0].tips.size(), 7u);
    EXPECT_EQ (content.sections[0].tips[3].label, "CROSSOVER");
    EXPECT_EQ (content.sections[0].tips[3].text,
               "Harmonic tremolo splits the sound into lows and highs that pulse in turn; this sets where they split.");
    EXPECT_EQ (content.sections[1].title, "Output");
    ASSERT_EQ (content.sections[1].tips.size(), 2u);
    EXPECT_EQ (content.sections[1].tips[1].label, "IN and POWER");
    EXPECT_EQ (content.sections[1].tips[1].text, "Switch the effect in or out (they move together).");
}

TEST_F (HelpTextTest, TwoColumnLayout)
{
    auto* panel = openHelp();
    ASSERT_NE (panel, nullptr);
    const auto& text = panel->text;

    EXPECT_EQ (panel->viewport.getBounds(), juce::Rectangle<int> (70, 86, 1460, 636));
    EXPECT_EQ (text.getWidth(), 1448);
    // Two columns and a 36-wide gutter fill the text: 706 + 36 + 706 = 1448, so the right column
    // starts at 742.
    const auto cw = (1448.0f - 36.0f) / 2.0f;
    const auto rightX = cw + 36.0f;

    // Block order is heading, then its tips. Index 0 is SHORTCUTS with tips 1 to 7, 8 is TREMOLO
    // with 9 to 15, and 16 is OUTPUT with 17 and 18.
    ASSERT_EQ (text.blocks.size(), 1u + 7u + 1u + 7u + 1u + 2u);
    EXPECT_EQ (text.blocks[0].heading, "SHORTCUTS");
    EXPECT_EQ (text.blocks[0].area, juce::Rectangle<float> (0.0f, 0.0f, cw, 26.0f));

    // Holds the next free y of each column. Tips alternate left and right, but each column stacks
    // on its own: tip 2 starts 9 below tip 0, however tall tip 1 is.
    float columnEnd[2] = { 0.0f, 0.0f };
    for (int i = 0; i < 7; ++i)
    {
        const auto& block = text.blocks[(size_t) i + 1];
        const auto column = i % 2;
        EXPECT_FALSE (block.isHeading);
        EXPECT_FLOAT_EQ (block.area.getX(), column == 0 ? 0.0f : rightX) << i;
        // The first row starts at 31, which is the 26-high heading plus a gap of 5.
        EXPECT_FLOAT_EQ (block.area.getY(), i < 2 ? 31.0f : columnEnd[column]) << i;
        EXPECT_FLOAT_EQ (block.area.getWidth(), cw);
        EXPECT_GT (block.area.getHeight(), 10.0f);
        columnEnd[column] = block.area.getBottom() + 9.0f;
    }
    EXPECT_TRUE (text.blocks[1].body.getText().startsWith ("Drag up or right   Turns a knob"));
    // One attribute colours the label and the other the explanation after it.
    EXPECT_EQ (text.blocks[1].body.getNumAttributes(), 2);
    EXPECT_EQ (text.blocks[1].body.getAttribute (0).colour, juce::Colour (0xffeba73a));
    EXPECT_EQ (text.blocks[1].body.getAttribute (1).colour, juce::Colour (0xffecd6aa));

    // Both sections start level, 18 below whichever shortcut column reaches further down, so
    // neither can overlap a long column.
    const auto sectionTop = juce::jmax (columnEnd[0], columnEnd[1]) + 18.0f;
    const auto heads = headings (text);
    ASSERT_EQ (heads.size(), 3u);
    EXPECT_EQ (heads[1]->heading, "TREMOLO");
    EXPECT_EQ (heads[1]->area, juce::Rectangle<float> (0.0f, sectionTop, cw, 26.0f));
    EXPECT_EQ (heads[2]->heading, "OUTPUT");
    EXPECT_EQ (heads[2]->area, juce::Rectangle<float> (rightX, sectionTop, cw, 26.0f));
    EXPECT_TRUE (text.blocks[9].body.getText().startsWith ("SPEED   How fast it pulses"));
    EXPECT_FLOAT_EQ (text.blocks[9].area.getY(), sectionTop + 31.0f);

    const auto& last = text.blocks.back();
    EXPECT_TRUE (last.body.getText().startsWith ("IN and POWER   ")) << "labels as written";
    // Each section ends with the usual 9 after its last tip plus 14 of bottom margin, and the
    // taller one sets the scrollable height.
    const auto leftEnd = text.blocks[15].area.getBottom() + 9.0f + 14.0f;
    const auto rightEnd = last.area.getBottom() + 9.0f + 14.0f;
    EXPECT_EQ (text.getHeight(), juce::roundToInt (juce::jmax (leftEnd, rightEnd)));
}

TEST_F (HelpTextTest, PanelCoversTheScaledEditor)
{
    // The editor at half size: bar and panel share the faceplate's scale.
    host.setSize (800, 387);
    bar.setTransform (juce::AffineTransform::scale (0.5f));
    auto* panel = openHelp();
    ASSERT_NE (panel, nullptr);
    EXPECT_EQ (panel->getParentComponent(), &host);
    // JUCE paints the last child in front.
    EXPECT_EQ (host.getIndexOfChildComponent (panel), host.getNumChildComponents() - 1) << "on top";
    EXPECT_TRUE (panel->isVisible());
    // Bounds are in unscaled units: 800 / 0.5 = 1600 and 387 / 0.5 = 774. The shared transform
    // then brings the panel back to the host's real size.
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 1600, 774));
    EXPECT_EQ (panel->getTransform(), juce::AffineTransform::scale (0.5f));
    EXPECT_EQ (panel->getTitle(), "Help");
    EXPECT_TRUE (panel->getWantsKeyboardFocus());
    EXPECT_EQ (panel->viewport.getViewedComponent(), &panel->text);
    EXPECT_FALSE (panel->viewport.isHorizontalScrollBarShown());
    EXPECT_EQ (panel->viewport.getScrollBarThickness(), 8);
}

TEST_F (HelpTextTest, NarrowWindowCollapsesThePanel)
{
    for (const auto width : { 79, 60, 0 })
    {
        // Just the host shrinks. The bar stays 1600 wide, so the click in openHelp still hits the
        // button.
        host.setSize (width, 774);
        auto* panel = openHelp();
        ASSERT_NE (panel, nullptr);
        // Widths must stop at exactly zero instead of going negative once the margins no longer
        // fit.
        EXPECT_EQ (panel->panelArea().getWidth(), 0.0f);
        EXPECT_EQ (panel->viewport.getWidth(), 0);
        EXPECT_EQ (panel->text.getWidth(), 0);
        // An empty area yields no image, so the snapshot is checked for non-zero widths.
        if (width > 0)
        {
            EXPECT_TRUE (host.createComponentSnapshot (host.getLocalBounds()).isValid());
        }
    }

    // At full size the viewport is 138 shorter than the host (774 - 636), so a height of 100 would
    // give -38 without a lower limit.
    host.setSize (1600, 100);
    auto* panel = openHelp();
    EXPECT_EQ (panel->viewport.getHeight(), 0) << "a short window collapses the viewport too";
    EXPECT_GT (panel->text.getHeight(), 100);
}

TEST_F (HelpTextTest, ClosingByClickAndEscape)
{
    auto* panel = openHelp();
    ASSERT_NE (panel, nullptr);
    // Captures the pointer by reference, because panel is reassigned at each reopening and the
    // lambda must follow it.
    const auto release = [&panel] (float x, float y) { panel->mouseUp (test::mouseAt (*panel, { x, y })); };

    release (800.0f, 50.0f);
    release (1540.0f, 120.0f);
    EXPECT_TRUE (panel->isVisible()) << "inside the panel, away from the X";

    // This is the left edge of the drawn X, whose centre is 6 further right at 1524. The clickable
    // square is larger: 1510 is inside it and 1539 is not.
    const auto cx = 1520.0f - 2.0f;
    release (cx + 6.0f, 60.0f);
    EXPECT_FALSE (panel->isVisible()) << "the X";
    EXPECT_TRUE (test::pumpUntil ([&] { return panel->getParentComponent() == nullptr; }));
    EXPECT_EQ (bar.tipsPanel.get(), panel) << "kept by the bar until the next opening";

    panel = openHelp();
    release (20.0f, 400.0f);
    EXPECT_FALSE (panel->isVisible()) << "the shade outside the panel";

    panel = openHelp();
    release (cx + 21.0f, 60.0f);
    EXPECT_TRUE (panel->isVisible()) << "just outside the X's hit square";
    release (cx - 8.0f, 46.0f);
    EXPECT_FALSE (panel->isVisible()) << "the hit square's top-left corner";

    panel = openHelp();
    const auto escape = juce::KeyPress::escapeKey;
    for (const auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier,
                             juce::ModifierKeys::altModifier })
    {
        // Returning false leaves the key unconsumed, so Escape with a modifier stays available to
        // other handlers.
        EXPECT_FALSE (panel->keyPressed (juce::KeyPress (escape, mods, 0)));
        EXPECT_TRUE (panel->isVisible());
    }
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a')));
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (escape)));
    EXPECT_FALSE (panel->isVisible());
    EXPECT_TRUE (test::pumpPosted()) << "waited for the closed panel's removal";
}

TEST_F (HelpTextTest, ReopeningMakesAFreshPanel)
{
    auto* first = openHelp();
    ASSERT_NE (first, nullptr);
    // A SafePointer turns null when its component is deleted. Comparing raw addresses would prove
    // little, since the new panel could be allocated where the old one was.
    juce::Component::SafePointer<juce::Component> firstAlive (first);
    // Nothing is pumped here, so the removal is still queued when the second panel opens.
    ASSERT_TRUE (first->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    bar.tips.push_back ({ "Extra", "A tip added since" });
    auto* second = openHelp();
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (firstAlive, nullptr) << "the old panel is destroyed";
    EXPECT_TRUE (second->isVisible());
    EXPECT_EQ (second->getParentComponent(), &host);
    EXPECT_EQ (second->text.tips.size(), 8u);
    EXPECT_EQ (second->text.blocks.size(), 1u + 8u + 1u + 7u + 1u + 2u);

    ASSERT_TRUE (test::pumpPosted()) << "waited for the old panel's pending removal";
    EXPECT_EQ (second->getParentComponent(), &host) << "the old panel's pending removal leaves the new one alone";
    // The two children are the bar and the new panel.
    EXPECT_EQ (host.getNumChildComponents(), 2);
}

TEST_F (HelpTextTest, PaintsShadePanelAndText)
{
    auto* panel = openHelp();
    ASSERT_NE (panel, nullptr);
    const auto image = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);

    // Black at 0x99 / 255 = 0.6 leaves 40 % of the background, so red 20 becomes 8. The tolerance
    // of 2 allows for rounding in the blend.
    const auto shade = juce::Colour (0xff140d10).interpolatedWith (juce::Colours::black, 0x99 / 255.0f);
    const auto corner = image.getPixelAt (10, 400);
    EXPECT_NEAR (corner.getRed(), shade.getRed(), 2);
    EXPECT_NEAR (corner.getGreen(), shade.getGreen(), 2);
    // This point is below the viewport, which ends at y 722, so no text can cover the fill.
    EXPECT_EQ (image.getPixelAt (800, 735).getARGB(), 0xff0e0a0cu) << "panel fill";

    // Counts bright pixels. Fill and shade are far darker than 0.4, so what counts is lettering.
    const auto lit = [&image] (juce::Rectangle<int> area)
    {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > 0.4f ? 1 : 0;
        return n;
    };
    EXPECT_GT (lit ({ 70, 46, 60, 28 }), 20) << "HELP";
    EXPECT_GT (lit ({ 1518, 54, 12, 12 }), 8) << "the X";
    EXPECT_GT (lit ({ 70, 120, 300, 100 }), 200) << "tips";

    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("QUORVANE_PREVIEW_DIR", {}); dir.isNotEmpty())
    {
        juce::PNGImageFormat png;
        juce::FileOutputStream overlay (juce::File (dir).getChildFile ("help-overlay.png"));
        // JUCE opens an existing file positioned at its end, so rewinding and truncating replaces
        // an earlier image instead of appending to it.
        overlay.setPosition (0);
        overlay.truncate();
        png.writeImageToStream (host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f), overlay);

        panel->close();
        EXPECT_TRUE (test::pumpPosted()) << "waited for the closed panel's removal";
        juce::FileOutputStream strip (juce::File (dir).getChildFile ("preset-bar.png"));
        strip.setPosition (0);
        strip.truncate();
        png.writeImageToStream (bar.createComponentSnapshot (bar.getLocalBounds(), true, 2.0f), strip);
    }
}
