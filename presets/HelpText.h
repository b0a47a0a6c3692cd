#pragma once

#include "presets/PresetBar.h"

namespace quorvane::presets
{
/** The help overlay's scrolled content: shortcuts, then the controls section by section, in two
    columns. */
class PresetBar::HelpText : public juce::Component
{
public:
    struct Block
    {
        juce::Rectangle<float> area;
        juce::String heading;
        juce::AttributedString body;
        bool isHeading = false;
    };

    HelpText() = default;
    ~HelpText() override = default;

    void paint (juce::Graphics&) override;

    juce::Font font (float pointHeight, float kerning) const;

    /** Rebuilds the blocks for a content width and returns the content height. */
    float layOut (int width);

    std::vector<Tip> tips;
    std::vector<Section> sections;
    juce::Typeface::Ptr typeface;
    std::vector<Block> blocks;

private:
    juce::AttributedString tipBody (const Tip& tip) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpText)
};

/** The dark overlay that holds the help text over the whole editor. */
class PresetBar::TipsPanel : public juce::Component
{
public:
    TipsPanel();
    ~TipsPanel() override;

    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;

    /** Hides the panel now and takes it out of its parent on the next message. */
    void close();

    /** The framed panel inside the shade. */
    juce::Rectangle<float> panelArea() const;
    /** Where a release closes the panel from inside it. */
    juce::Rectangle<float> closeHitArea() const;

    HelpText text;
    juce::Viewport viewport;
    juce::Typeface::Ptr typeface;
    /** Where the keyboard carries on once the panel closes: the control that opened it. */
    juce::Component::SafePointer<juce::Component> returnFocus;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TipsPanel)
};

/** The general tips and the per-control sections shown by the help overlay. */
struct HelpContent
{
    std::vector<PresetBar::Tip> tips;
    std::vector<PresetBar::Section> sections;
};

HelpContent helpContent();
} // namespace quorvane::presets
