/*
 * Keeps a slider or a button in step with its parameter on the message thread. Values reach the
 * widget through poll(), and the user's changes reach the parameter through the listener
 * callbacks. Setting the widget fires those callbacks synchronously, so the `showing` flag marks
 * such calls and stops them from being sent back to the host. Both classes hold plain references,
 * so the parameter and the widget must outlive the attachment.
 */
#include "editor/PolledAttachments.h"

PolledSliderAttachment::PolledSliderAttachment (juce::RangedAudioParameter& parameterToUse, juce::Slider& sliderToUse)
    : parameter (parameterToUse),
      slider (sliderToUse)
{
    auto& p = parameter;
    // The functions capture the parameter and not `this`, so they remain usable in the slider
    // after the attachment is gone.
    slider.valueFromTextFunction = [&p] (const juce::String& text)
    { return (double) p.convertFrom0to1 (p.getValueForText (text)); };
    slider.textFromValueFunction = [&p] (double value)
    { return p.getText (p.convertTo0to1 ((float) value), 0); };
    slider.setDoubleClickReturnValue (true, parameter.convertFrom0to1 (parameter.getDefaultValue()));

    // The slider maps and snaps with the parameter's own range, so a slider value converts to
    // the parameter and back unchanged.
    auto range = parameter.getNormalisableRange();
    // The slider passes its own ends with each call, so they are put into a private copy of the
    // range before it converts.
    auto withEnds = [range] (double start, double end) mutable -> juce::NormalisableRange<float>&
    {
        range.start = (float) start;
        range.end = (float) end;
        return range;
    };
    juce::NormalisableRange<double> sliderRange {
        (double) range.start, (double) range.end,
        [withEnds] (double start, double end, double normalised) mutable
        { return (double) withEnds (start, end).convertFrom0to1 ((float) normalised); },
        [withEnds] (double start, double end, double plain) mutable
        { return (double) withEnds (start, end).convertTo0to1 ((float) plain); },
        [withEnds] (double start, double end, double plain) mutable
        { return (double) withEnds (start, end).snapToLegalValue ((float) plain); }
    };
    sliderRange.interval = range.interval;
    sliderRange.skew = range.skew;
    sliderRange.symmetricSkew = range.symmetricSkew;
    slider.setNormalisableRange (sliderRange);

    // `shown` starts at -1, so this first poll always sets the slider. The listener is added last,
    // so none of this setup reaches sliderValueChanged().
    poll();
    slider.valueChanged();
    slider.addListener (this);
}

PolledSliderAttachment::~PolledSliderAttachment()
{
    slider.removeListener (this);
}

void PolledSliderAttachment::poll()
{
    const auto value = parameter.getValue();
    if (value == shown)
        return;
    shown = value;
    const juce::ScopedValueSetter<bool> setting (showing, true);
    slider.setValue (parameter.convertFrom0to1 (value), juce::sendNotificationSync);
}

void PolledSliderAttachment::sliderValueChanged (juce::Slider*)
{
    if (showing)
        return;

    // A widget that wrote the parameter itself (the knob's keys) and shows the result.
    const auto value = parameter.getValue();
    if (slider.getValue() == (double) parameter.convertFrom0to1 (value))
        return;

    const auto wanted = parameter.convertTo0to1 ((float) slider.getValue());
    if (wanted != value)
        parameter.setValueNotifyingHost (wanted);
    // Shows the value as the parameter now reports it and records it, so the next tick has nothing
    // to do.
    poll();
}

void PolledSliderAttachment::sliderDragStarted (juce::Slider*)
{
    parameter.beginChangeGesture();
}

void PolledSliderAttachment::sliderDragEnded (juce::Slider*)
{
    parameter.endChangeGesture();
}

//==============================================================================
PolledButtonAttachment::PolledButtonAttachment (juce::RangedAudioParameter& parameterToUse, juce::Button& buttonToUse)
    : parameter (parameterToUse),
      button (buttonToUse)
{
    poll();
    button.addListener (this);
}

PolledButtonAttachment::~PolledButtonAttachment()
{
    button.removeListener (this);
}

void PolledButtonAttachment::poll()
{
    const auto on = parameter.getValue() >= 0.5f;
    if (on == button.getToggleState())
        return;
    const juce::ScopedValueSetter<bool> setting (showing, true);
    button.setToggleState (on, juce::sendNotificationSync);
}

void PolledButtonAttachment::buttonClicked (juce::Button*)
{
    if (showing)
        return;

    const auto wanted = parameter.convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f);
    // Leaves before the gesture opens, so the host sees no empty gesture.
    if (parameter.getValue() == wanted)
        return;
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (wanted);
    parameter.endChangeGesture();
}
