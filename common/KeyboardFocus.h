#pragma once

#include <JuceHeader.h>

#include "common/Palette.h"

// How the faceplate and the preset strip show the keyboard focus and take button keys.
namespace quorvane::focus
{
/** Whether a widget shows that it holds the focus: when the Tab key brought it there, and again
    when the focus comes straight back to a widget that showed it as something took it straight
    away (a dialog or the help overlay that the keyboard opened from there, closing), so a
    keyboard user keeps their place. A click leaves no outline behind. Message thread. */
class Ring
{
public:
    void gained (juce::Component& owner, juce::Component::FocusChangeType cause)
    {
        showing = cause == juce::Component::focusChangedByTabKey
            || (cause == juce::Component::focusChangedDirectly && showsOnReturn);
        showsOnReturn = false;
        owner.repaint();
    }

    void lost (juce::Component& owner, juce::Component::FocusChangeType cause)
    {
        // A click elsewhere or a Tab onwards leaves the place; a window losing the focus counts
        // as a click.
        showsOnReturn = showing && cause == juce::Component::focusChangedDirectly;
        showing = false;
        owner.repaint();
    }

    bool isShowing (const juce::Component& owner) const { return showing && owner.hasKeyboardFocus (false); }
    /** Whether the outline is due while the owner holds the focus. */
    bool isDue() const noexcept { return showing; }

private:
    bool showing = false;
    bool showsOnReturn = false;
};

/** Space or Return without Ctrl, Alt or Command: the keys that press a focused button. */
inline bool isPressKey (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    if (mods.isCtrlDown() || mods.isAltDown() || mods.isCommandDown())
        return false;
    return key.getKeyCode() == juce::KeyPress::spaceKey || key.getKeyCode() == juce::KeyPress::returnKey;
}

/** Toggles a lever or button on a press key; false for any other key, which the caller passes on. */
inline bool toggleOnPressKey (juce::ToggleButton& button, const juce::KeyPress& key)
{
    if (! isPressKey (key))
        return false;
    if (button.isEnabled())
        button.setToggleState (! button.getToggleState(), juce::sendNotificationSync);
    return true;
}

/** The outline drawn round a focused lever, button or strip control. */
inline void drawOutline (juce::Graphics& g, juce::Rectangle<float> area, float corner, float thickness = 2.0f)
{
    g.setColour (juce::Colour (palette::focusRing));
    g.drawRoundedRectangle (area.reduced (thickness * 0.5f), corner, thickness);
}

/** The ring drawn round a focused knob, centred on its line. */
inline void drawRing (juce::Graphics& g, juce::Point<float> centre, float diameter, float thickness)
{
    g.setColour (juce::Colour (palette::focusRing));
    g.drawEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (centre), thickness);
}
} // namespace quorvane::focus
