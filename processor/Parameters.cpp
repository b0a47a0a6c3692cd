#include "processor/Parameters.h"

#include "dsp/Controls.h"

namespace quorvane::params
{
namespace
{
    juce::ParameterID pid (const char* id) { return { id, 1 }; }

    juce::NormalisableRange<float> linear (float start, float end, float step) { return { start, end, step }; }

    std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name,
                                                           juce::NormalisableRange<float> range, float def,
                                                           const char* unit,
                                                           std::function<juce::String (float)> text = {})
    {
        auto attributes = juce::AudioParameterFloatAttributes().withLabel (unit);
        if (text)
            attributes = attributes.withStringFromValueFunction ([text] (float v, int) { return text (v); });
        return std::make_unique<juce::AudioParameterFloat> (pid (id), name, range, def, attributes);
    }

    int roundHalfAway (float v) { return (int) std::round (v); }
} // namespace

juce::String speedText (float position)
{
    const auto hz = speedPositionToHz ((double) position);
    return juce::String (hz, hz < 10.0 ? 2 : 1) + " Hz";
}

juce::String shapeText (float value)
{
    const auto r = roundHalfAway (value);
    if (r == 0)
        return "Sine";
    if (r == 50)
        return "Triangle";
    if (r == 100)
        return "Square";
    return juce::String (r) + "%";
}

juce::String balanceText (float value)
{
    const auto r = roundHalfAway (value);
    if (r == 0)
        return "Centre";
    if (r < 0)
        return juce::String (-r) + "% Bass";
    return juce::String (r) + "% Treble";
}

juce::String crossoverText (float hz)
{
    if (hz < 1000.0f)
        return juce::String (roundHalfAway (hz)) + " Hz";
    return juce::String (hz / 1000.0f, 1) + " kHz";
}

juce::NormalisableRange<float> crossoverRange()
{
    return { 200.0f, 2000.0f,
             [] (float, float, float x) { return 200.0f * std::pow (10.0f, x); },
             [] (float, float, float f) { return f < 200.0f ? 0.0f : std::log10 (std::min (f, 2000.0f) / 200.0f); },
             [] (float, float, float f) { return juce::jlimit (200.0f, 2000.0f, std::round (f)); } };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    juce::StringArray noteNames;
    for (const auto& note : noteDivisions)
        noteNames.add (note.name);

    layout.add (std::make_unique<juce::AudioParameterBool> (pid (tremoloOn), "Tremolo", true));
    layout.add (floatParam (tremoloSpeed, "Tremolo Speed", linear (0.0f, 8.0f, 0.0f), 4.0f, "", speedText));
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (tremoloNote), "Tremolo Note", noteNames, 2));
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (tremoloSync), "Tremolo Sync", false));
    layout.add (floatParam (tremoloDepth, "Tremolo Depth", linear (0.0f, 100.0f, 1.0f), 60.0f, "%"));
    layout.add (floatParam (tremoloShape, "Tremolo Shape", linear (0.0f, 100.0f, 1.0f), 0.0f, "", shapeText));
    layout.add (floatParam (tremoloStereo, "Tremolo Stereo", linear (0.0f, 100.0f, 1.0f), 0.0f, "%"));
    layout.add (floatParam (tremoloBalance, "Tremolo Balance", linear (-100.0f, 100.0f, 1.0f), 0.0f, "", balanceText));
    layout.add (floatParam (tremoloDrive, "Tremolo Drive", linear (0.0f, 100.0f, 1.0f), 0.0f, "%"));
    layout.add (floatParam (tremoloCrossover, "Tremolo Crossover", crossoverRange(), 900.0f, "Hz", crossoverText));
    layout.add (floatParam (outputGain, "Output", linear (-12.0f, 12.0f, 0.1f), 0.0f, "dB"));
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (masterBypass), "Bypass", false));
    return layout;
}
} // namespace quorvane::params
