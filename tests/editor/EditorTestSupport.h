#pragma once

#include "TestSupport.h"
#include "editor/PluginEditor.h"

#include <memory>

namespace quorvane::test
{
/** A mouse event on a component, in its own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> downPosition,
                                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods,
             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
             &c, &c, now, downPosition, now, 1, position != downPosition);
}

/** Press, optional drag through the given points, release. */
inline void click (juce::Component& c, juce::Point<float> at, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseDown (mouseAt (c, at, at, mods));
    c.mouseUp (mouseAt (c, at, at, mods));
}

/** Counts gestures and value changes of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0, changes = 0;
};

/** A processor with its editor open, on a 1920-pixel display with no stored window size. */
class EditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window::settings().removeValue ("windowSize");
        window::settings().saveIfNeeded();
        window::overrideDisplayWidth (1920);
    }

    void TearDown() override
    {
        editor.reset();
        window::overrideDisplayWidth (std::nullopt);
    }

    QuorvaneEffectsAudioProcessorEditor& open()
    {
        editor = std::make_unique<QuorvaneEffectsAudioProcessorEditor> (processor);
        return *editor;
    }

    FaceplateKnob& knob (const char* layoutParam)
    {
        auto* k = editor->findKnob (layoutParam);
        if (k == nullptr)
            throw std::runtime_error ("no knob");
        return *k;
    }

    ChromeSwitch& lever (const char* param)
    {
        auto* s = editor->findSwitch (param);
        if (s == nullptr)
            throw std::runtime_error ("no switch");
        return *s;
    }

    /** A point of the knob in its own coordinates, from layout units. */
    static juce::Point<float> local (FaceplateKnob& k, juce::Point<float> layoutPoint) { return layoutPoint - k.getLayoutOrigin(); }

    QuorvaneEffectsAudioProcessor processor;
    std::unique_ptr<QuorvaneEffectsAudioProcessorEditor> editor;
};
} // namespace quorvane::test
