/*
 * Lays out and draws the help overlay and supplies its wording. The panel's resized() works out
 * the room inside its frame and hands a width to the text's layOut(), which turns tips and
 * sections into positioned blocks; paint() then draws from those blocks alone. Tips, sections and
 * typefaces therefore have to be set before the panel gets its size. Closing hides the panel at
 * once, gives the keyboard back and leaves the detaching to a later message.
 */
#include "presets/HelpText.h"

#include "common/Compat.h"
#include "presets/StripColours.h"

namespace quorvane::presets
{
namespace
{
    constexpr float headingHeight = 26.0f;
    // Leaves 5 px between a heading's 26 px box and the first tip under it.
    constexpr float headingAdvance = 31.0f;
    constexpr float gutter = 36.0f;
} // namespace

//==============================================================================
juce::Font PresetBar::HelpText::font (float pointHeight, float kerning) const
{
    return compat::fontWithKerning (typeface, pointHeight, kerning);
}

// Label and text go into one string, so a long tip wraps under its own label. layOut() measures
// this string and paint() draws it.
juce::AttributedString PresetBar::HelpText::tipBody (const Tip& tip) const
{
    juce::AttributedString body;
    body.append (tip.label + "   ", font (15.5f, 0.04f), colours::legend);
    body.append (tip.text, font (15.5f, 0.0f), colours::text);
    body.setLineSpacing (3.0f);
    body.setJustification (juce::Justification::left);
    body.setWordWrap (juce::AttributedString::byWord);
    return body;
}

// Tracks a running y for each of two columns. For a width of 636 the columns are (636 - 36) / 2 =
// 300 wide and start at x = 0 and x = 336.
float PresetBar::HelpText::layOut (int width)
{
    blocks.clear();

    // A collapsed panel still lays out, just at zero width.
    const auto columnWidth = juce::jmax (0.0f, ((float) width - gutter) / 2.0f);
    const float columnX[2] = { 0.0f, columnWidth + gutter };
    // Both columns start below the first heading, although it stands only over the left one, so
    // the first two tips line up.
    float columnY[2] = { headingAdvance, headingAdvance };

    const auto addHeading = [&] (int column, const juce::String& heading)
    {
        Block block;
        block.area = { columnX[column], columnY[column], columnWidth, headingHeight };
        block.heading = heading;
        block.isHeading = true;
        blocks.push_back (std::move (block));
        columnY[column] += headingAdvance;
    };

    const auto addTip = [&] (int column, const Tip& tip)
    {
        Block block;
        block.body = tipBody (tip);
        juce::TextLayout layout;
        layout.createLayout (block.body, columnWidth);
        // The area takes the column's y before the next line advances it; swapping the two would
        // push each tip down by its own height.
        block.area = { columnX[column], columnY[column], columnWidth, layout.getHeight() };
        columnY[column] += layout.getHeight() + 9.0f;
        blocks.push_back (std::move (block));
    };

    blocks.push_back ({ { 0.0f, 0.0f, columnWidth, headingHeight }, "SHORTCUTS", {}, true });

    // Tips alternate left and right, so they read across in pairs: tips 0, 2, 4 go left and 1, 3,
    // 5 go right.
    for (size_t i = 0; i < tips.size(); ++i)
        addTip ((int) (i % 2), tips[i]);

    // Both columns restart level under the longer one, so no section begins beside a leftover tip.
    columnY[0] = columnY[1] = juce::jmax (columnY[0], columnY[1]) + 18.0f;

    for (const auto& section : sections)
    {
        // A section goes whole into the shorter column, and a tie goes left. The first section is
        // thus always on the left, and the second goes right because the left has grown by then.
        const auto column = columnY[1] < columnY[0] ? 1 : 0;
        addHeading (column, section.title.toUpperCase());
        for (const auto& tip : section.tips)
            addTip (column, tip);
        columnY[column] += 14.0f;
    }

    // Includes the 14 px that follow the last section, which serve as a bottom margin. The
    // returned height is unrounded; the component's own size is rounded.
    const auto height = juce::jmax (columnY[0], columnY[1]);
    setSize (juce::jmax (0, width), juce::roundToInt (height));
    return height;
}

void PresetBar::HelpText::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds();

    for (const auto& block : blocks)
    {
        if (block.isHeading)
        {
            g.setFont (font (14.0f, 0.3f));
            g.setColour (colours::dimLegend);
            g.drawText (block.heading, block.area, juce::Justification::centredLeft, true);
            g.setColour (colours::rule);
            // Keeps only the bottom 1 px of the heading's box as a rule: for a box from 0 to 26 it
            // fills 25 to 26.
            g.fillRect (block.area.withTop (block.area.getBottom() - 1.0f));
        }
        else if (block.body.getText().isNotEmpty() && block.area.getSmallestIntegerContainer().intersects (clip))
        {
            // The block's width is the one layOut() measured with, so the lines break in the same
            // places and fill the measured height. Building a layout on each paint costs time,
            // hence the clip test above.
            juce::TextLayout layout;
            layout.createLayout (block.body, block.area.getWidth());
            layout.draw (g, block.area);
        }
    }
}

//==============================================================================
PresetBar::TipsPanel::TipsPanel()
{
    setTitle ("Help");
    // Without this the panel could not take the focus, and keyPressed() would not get Escape or
    // Tab.
    setWantsKeyboardFocus (true);

    // The false keeps ownership here: text is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&text, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, colours::dimLegend);
    viewport.setVisible (true);
    addChildComponent (viewport);
}

PresetBar::TipsPanel::~TipsPanel()
{
    viewport.setViewedComponent (nullptr, false);
}

juce::Rectangle<float> PresetBar::TipsPanel::panelArea() const
{
    // An editor of 900 x 600 gives a panel of 820 x 540 at (40, 30). A very small editor gives an
    // empty panel rather than a negative size.
    return { 40.0f, 30.0f, (float) juce::jmax (getWidth() - 80, 0), (float) juce::jmax (getHeight() - 60, 0) };
}

juce::Rectangle<float> PresetBar::TipsPanel::closeHitArea() const
{
    // In the overlay's coordinates this is 42 px in from the panel's right edge, as the panel
    // starts at x = 40. The hit area adds 8 px on every side of the 12 px cross that paint() draws
    // from the same x.
    const auto cx = panelArea().getWidth() - 2.0f;
    return { cx - 8.0f, 46.0f, 28.0f, 28.0f };
}

void PresetBar::TipsPanel::paint (juce::Graphics& g)
{
    const auto panel = panelArea();
    const auto pw = panel.getWidth();
    const auto ph = panel.getHeight();

    g.fillAll (juce::Colours::black.withAlpha ((juce::uint8) 0x99));

    g.setColour (colours::panel);
    g.fillRoundedRectangle (panel, 8.0f);
    g.setColour (colours::dimLegend);
    // Inset by 0.7, half the stroke, so the outline stays inside the filled panel. The 40.7 and
    // 30.7 are panelArea()'s origin plus that inset and have to move with it.
    g.drawRoundedRectangle ({ 40.7f, 30.7f, juce::jmax (pw - 1.4f, 0.0f), juce::jmax (ph - 1.4f, 0.0f) }, 8.0f, 1.4f);

    g.setColour (colours::legend);
    g.setFont (compat::fontWithKerning (typeface, 17.0f, 0.32f));
    g.drawText ("HELP", juce::Rectangle<float> (70.0f, 46.0f, juce::jmax (pw - 60.0f, 0.0f), 28.0f),
                juce::Justification::centredLeft, true);

    const auto cx = pw - 2.0f;
    g.drawLine (cx, 54.0f, cx + 12.0f, 66.0f, 1.6f);
    g.drawLine (cx + 12.0f, 54.0f, cx, 66.0f, 1.6f);
}

void PresetBar::TipsPanel::resized()
{
    const auto panel = panelArea();
    // Takes 30 px off each side; the 78 below is 56 px above the viewport and 22 under it. A panel
    // of 820 x 540 leaves 760 x 462, and the text gets 748 of that width.
    const auto viewWidth = juce::jmax (juce::roundToInt (panel.getWidth()) - 60, 0);
    const auto viewHeight = juce::jmax (juce::roundToInt (panel.getHeight()) - 78, 0);
    viewport.setBounds (70, 86, viewWidth, viewHeight);

    // Room for the scroll bar beside the text.
    const auto width = juce::jmax (viewWidth - 12, 0);
    const auto height = text.layOut (width);
    // Keeping the current x and y preserves the scroll position, since the viewport scrolls by
    // moving this component.
    text.setBounds (text.getX(), text.getY(), width, juce::roundToInt (height));
}

void PresetBar::TipsPanel::mouseUp (const juce::MouseEvent& e)
{
    // Only presses that began on the overlay itself arrive here; those on the viewport or the text
    // go to them.
    if (! panelArea().contains (e.position) || closeHitArea().contains (e.position))
        close();
}

bool PresetBar::TipsPanel::keyPressed (const juce::KeyPress& key)
{
    // The overlay covers every control, so Tab stays on it until it closes.
    if (key.getKeyCode() == juce::KeyPress::tabKey)
        return true;

    const auto mods = key.getModifiers();
    // Escape with a modifier held is left unhandled, so it can still mean something to a parent or
    // the host.
    if (key.getKeyCode() == juce::KeyPress::escapeKey
        && ! (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown()))
    {
        close();
        return true;
    }
    return false;
}

void PresetBar::TipsPanel::close()
{
    // The focus moves before the panel hides, since hiding a focused component makes the framework
    // move the focus by itself. If the focus is already elsewhere it is left there.
    if (hasKeyboardFocus (true) && returnFocus != nullptr && returnFocus->isShowing())
        returnFocus->grabKeyboardFocus();
    setVisible (false);
    // close() runs inside the panel's own mouse or key handler, so detaching waits until that has
    // returned. The safe pointer covers a panel deleted in the meantime.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<TipsPanel> (this)]
                                     {
                                         if (safe != nullptr)
                                             if (auto* parent = safe->getParentComponent())
                                                 parent->removeChildComponent (safe.getComponent()); });
}

//==============================================================================
HelpContent helpContent()
{
    using Tip = PresetBar::Tip;

    HelpContent content;
    // The order counts: layOut() deals these out left and right in turn.
    content.tips = {
        { "Drag up or right", "Turns a knob" },
        { "Shift-drag", "Fine adjustment" },
        { "Double-click a knob", "Back to its default" },
        { "Click a printed value", "Jumps the knob straight to it" },
        { "Rest the pointer on a knob", "Shows its value" },
        { "Click the preset name", "Lists every preset; the arrows step through them" },
        { "Click IN or POWER", "Switches both together" },
    };

    content.sections = {
        { "Tremolo",
          std::vector<Tip> {
              { "SPEED", "How fast it pulses; with SYNC on, a note value locked to the session tempo." },
              { "DEPTH", "How deep the pulse is." },
              { "SHAPE", "From a smooth sine through a triangle to a choppy square." },
              { "CROSSOVER",
                "Harmonic tremolo splits the sound into lows and highs that pulse in turn; this sets where they split." },
              { "BALANCE", "Leans the sound toward the bass or the treble band." },
              { "DRIVE", "Valve warmth and grit before the tremolo, as in the amp." },
              { "WIDTH", "Stereo movement of the pulse." },
          } },
        { "Output",
          std::vector<Tip> {
              { "LEVEL", "Final output level." },
              { "IN and POWER", "Switch the effect in or out (they move together)." },
          } },
    };
    return content;
}
} // namespace quorvane::presets
