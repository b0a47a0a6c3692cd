#pragma once

#include <JuceHeader.h>

/** Keeps a knob on its parameter without listening to the parameter. The framework's attachments
    hear every change where it is made, and a host automates on its audio thread: each change
    there posted a message (a lock and a write to the message queue's socket). Here the editor's
    tick reads the value on the message thread instead, so automation reaches the faceplate within
    a tick and costs the audio thread nothing; what the musician does goes to the parameter at
    once, inside gestures, and shows at once too. */
class PolledSliderAttachment : private juce::Slider::Listener
{
public:
    /** Gives the slider the parameter's range, text and default, and shows its value. */
    PolledSliderAttachment (juce::RangedAudioParameter& parameter, juce::Slider& slider);
    ~PolledSliderAttachment() override;

    /** Shows the parameter's value if it moved since the last look. Message thread. */
    void poll();

private:
    void sliderValueChanged (juce::Slider*) override;
    void sliderDragStarted (juce::Slider*) override;
    void sliderDragEnded (juce::Slider*) override;

    juce::RangedAudioParameter& parameter;
    juce::Slider& slider;
    float shown = -1.0f; // the normalised value last shown; never a parameter's
    bool showing = false;

    JUCE_DECLARE_NON_COPYABLE (PolledSliderAttachment)
};

/** The same for a toggle: a click is one complete gesture, and the button's state follows the
    parameter (on from 0.5) on the editor's tick. */
class PolledButtonAttachment : private juce::Button::Listener
{
public:
    PolledButtonAttachment (juce::RangedAudioParameter& parameter, juce::Button& button);
    ~PolledButtonAttachment() override;

    /** Sets the button's state from the parameter when they differ. Message thread. */
    void poll();

private:
    void buttonClicked (juce::Button*) override;

    juce::RangedAudioParameter& parameter;
    juce::Button& button;
    bool showing = false;

    JUCE_DECLARE_NON_COPYABLE (PolledButtonAttachment)
};
