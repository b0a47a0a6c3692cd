/*
 * Builds the plug-in's automatable parameters and converts their plain values to display text and
 * back. `createLayout` pairs each float parameter with a reader and, where a bare number will not
 * do, a text function. Typed text reaches `getValueForText`, which passes it to the reader and
 * turns the plain result into the normalised value that JUCE expects. The numeric readers share
 * two steps: `withoutSuffix` strips a unit or word, then `wholeNumber` parses what remains. There
 * is no mutable shared state; the speed and note conversions depend on the tables from the dsp
 * code.
 */
#include "processor/Parameters.h"

#include "dsp/Controls.h"

#include <charconv>

namespace quorvane::params
{
namespace
{
    juce::ParameterID pid (const char* id) { return { id, 1 }; }

    // A step of 0 leaves the range continuous; any other step is the grid that values snap to,
    // counted from `start`.
    juce::NormalisableRange<float> linear (float start, float end, float step) { return { start, end, step }; }

    using Reader = std::optional<float> (*) (const juce::String&);

    // Typed text that cannot be read leaves each parameter where it is (the framework's readers
    // would take the number at the start of the text, or none, as the new value).
    class ReadableFloat final : public juce::AudioParameterFloat
    {
    public:
        ReadableFloat (const char* id, const char* nameIn, juce::NormalisableRange<float> rangeIn, float def,
                       const juce::AudioParameterFloatAttributes& attributes, Reader readerIn)
            : juce::AudioParameterFloat (pid (id), nameIn, rangeIn, def, attributes), reader (readerIn)
        {
        }

        float getValueForText (const juce::String& text) const override
        {
            // Readers do no range check, so the snap does it: 150 typed on a 0..100 parameter
            // becomes 100, which normalises to 1.0.
            if (const auto plain = reader (text))
                return convertTo0to1 (range.snapToLegalValue (*plain));
            // The call is virtual, so going through the base class still returns this parameter's
            // own current value, already normalised.
            return static_cast<const juce::AudioProcessorParameter*> (this)->getValue(); // private in the bases
        }

    private:
        Reader reader;
    };

    class ReadableChoice final : public juce::AudioParameterChoice
    {
    public:
        using juce::AudioParameterChoice::AudioParameterChoice;

        float getValueForText (const juce::String& text) const override
        {
            if (const auto index = noteFromText (text))
                return convertTo0to1 ((float) *index);
            return static_cast<const juce::AudioProcessorParameter*> (this)->getValue(); // private in the bases
        }
    };

    class ReadableBool final : public juce::AudioParameterBool
    {
    public:
        using juce::AudioParameterBool::AudioParameterBool;

        float getValueForText (const juce::String& text) const override
        {
            if (const auto on = switchFromText (text))
                return *on ? 1.0f : 0.0f;
            return static_cast<const juce::AudioProcessorParameter*> (this)->getValue(); // private in the bases
        }
    };

    std::unique_ptr<juce::AudioParameterFloat> floatParam (const char* id, const char* name,
                                                           juce::NormalisableRange<float> range, float def,
                                                           const char* unit, Reader reader,
                                                           std::function<juce::String (float)> text = {})
    {
        auto attributes = juce::AudioParameterFloatAttributes().withLabel (unit);
        // Without a text function JUCE's default number formatting applies. The lambda holds its
        // own copy of `text` because the parameter outlives this call.
        if (text)
            attributes = attributes.withStringFromValueFunction ([text] (float v, int) { return text (v); });
        return std::make_unique<ReadableFloat> (id, name, range, def, attributes, reader);
    }

    std::unique_ptr<juce::AudioParameterBool> switchParam (const char* id, const char* name, bool def)
    {
        return std::make_unique<ReadableBool> (pid (id), name, def);
    }

    /** `text` trimmed and lower-cased, without `suffix` (and the spaces before it) if it ends so. */
    juce::String withoutSuffix (const juce::String& text, const char* suffix, bool* found = nullptr)
    {
        // `suffix` must be lower-case to match the lowered text, and ASCII because `strlen` counts
        // bytes while the drop counts characters. " 45 %" with "%" gives "45".
        auto t = text.trim().toLowerCase();
        const auto has = t.endsWith (suffix);
        if (found != nullptr)
            *found = has;
        return has ? t.dropLastCharacters ((int) std::strlen (suffix)).trimEnd() : t;
    }

    /** The finite number that is the whole of the text; a comma may stand for the decimal point.
        Independent of the host's locale. */
    std::optional<double> wholeNumber (const juce::String& text)
    {
        auto t = text.trim();
        // A comma counts as the decimal point only when there is no dot: "1,5" reads as 1.5, while
        // "1,234.5" keeps its comma and is refused below.
        if (! t.containsChar ('.'))
            t = t.replaceCharacter (',', '.');
        // `from_chars` does not accept a leading plus sign, so it is removed first.
        if (t.startsWithChar ('+'))
            t = t.substring (1);
        const auto utf8 = t.toStdString();
        double value = 0.0;
        const auto* end = utf8.data() + utf8.size();
        const auto [stop, error] = std::from_chars (utf8.data(), end, value, std::chars_format::general);
        // Requiring `stop` to reach `end` refuses trailing text such as "12abc". The finite test
        // is needed because `from_chars` also parses "inf" and "nan".
        if (utf8.empty() || error != std::errc() || stop != end || ! std::isfinite (value))
            return {};
        return value;
    }

    std::optional<float> asFloat (std::optional<double> v)
    {
        if (! v)
            return {};
        return (float) *v;
    }

    // These fix the unit so that the functions fit the one-argument `Reader` pointer.
    std::optional<float> percentFromText (const juce::String& text) { return numberFromText (text, "%"); }
    std::optional<float> decibelsFromText (const juce::String& text) { return numberFromText (text, "dB"); }

    int roundHalfAway (float v) { return (int) std::round (v); }
} // namespace

juce::String speedText (float position)
{
    const auto hz = speedPositionToHz ((double) position);
    return juce::String (hz, hz < 10.0 ? 2 : 1) + " Hz";
}

juce::String shapeText (float value)
{
    // Rounding comes before the comparisons, so a value of 49.6 is shown as "Triangle" too.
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
    // The word carries the side, so the sign is dropped: -30 shows as "30% Bass", which
    // `balanceFromText` reads back as -30.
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

std::optional<float> numberFromText (const juce::String& text, const juce::String& unit)
{
    // The lowered unit is a temporary that lives until the end of this full expression, so its raw
    // pointer stays valid throughout the call.
    return asFloat (wholeNumber (withoutSuffix (text, unit.toLowerCase().toRawUTF8())));
}

std::optional<float> speedFromText (const juce::String& text)
{
    const auto hz = wholeNumber (withoutSuffix (text, "hz"));
    if (! hz)
        return {};

    const auto& table = tremoloSpeedsHz;
    // Rates beyond the table take its nearest end, which keeps the result between 0 and the last
    // index.
    const auto rate = std::clamp (*hz, table.front(), table.back());
    size_t i = 0;
    // Finds the segment holding the rate; stopping at `size() - 2` keeps `table[i + 1]` valid for
    // the top speed.
    while (i < table.size() - 2 && rate > table[i + 1])
        ++i;
    // Interpolates on a logarithmic scale: a rate at the geometric mean of entries 3 and 4 gives
    // position 3.5, and one equal to entry 4 gives 4.
    return (float) ((double) i + std::log (rate / table[i]) / std::log (table[i + 1] / table[i]));
}

std::optional<float> shapeFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "sine")
        return 0.0f;
    if (t == "triangle")
        return 50.0f;
    if (t == "square")
        return 100.0f;
    return numberFromText (t, "%");
}

std::optional<float> balanceFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    if (t == "centre" || t == "center")
        return 0.0f;

    bool bass = false, treble = false;
    // The side word is outermost, so it goes before the percent sign: "30% treble" becomes "30%",
    // then 30. A side word with no number leaves empty text and is refused.
    auto rest = withoutSuffix (t, "bass", &bass);
    if (! bass)
        rest = withoutSuffix (rest, "treble", &treble);

    const auto v = wholeNumber (withoutSuffix (rest, "%"));
    if (! v)
        return {};
    // A side named by word sets the sign; a bare number carries its own.
    if (bass)
        return (float) -std::abs (*v);
    if (treble)
        return (float) std::abs (*v);
    return (float) *v;
}

std::optional<float> crossoverFromText (const juce::String& text)
{
    bool kilo = false;
    // "khz" has to be tried before "hz", which also ends it and would leave "1.2k" from "1.2 kHz".
    // Both "1.2 kHz" and "1.2k" give 1200; a bare 900 is taken as hertz.
    auto t = withoutSuffix (text, "khz", &kilo);
    if (! kilo)
        t = withoutSuffix (t, "k", &kilo);
    if (! kilo)
        t = withoutSuffix (t, "hz");
    const auto v = wholeNumber (t);
    if (! v)
        return {};
    return (float) (kilo ? *v * 1000.0 : *v);
}

std::optional<int> noteFromText (const juce::String& text)
{
    // Spaces are removed from the typed text but not from the table's names, so a name can match
    // only if it contains none.
    const auto t = text.removeCharacters (" \t").toLowerCase();
    for (size_t i = 0; i < noteDivisions.size(); ++i)
        if (t == juce::String (noteDivisions[i].name).toLowerCase())
            return (int) i;
    return {};
}

std::optional<bool> switchFromText (const juce::String& text)
{
    const auto t = text.trim().toLowerCase();
    for (const auto* word : { "on", "yes", "true" })
        if (t == word)
            return true;
    for (const auto* word : { "off", "no", "false" })
        if (t == word)
            return false;
    // Numbers split at one half, as normalised switch values do: "1" is on, "0.4" and "-1" are
    // off.
    if (const auto v = wholeNumber (t))
        return *v >= 0.5;
    return {};
}

juce::NormalisableRange<float> crossoverRange()
{
    // The three functions map normalised to hertz, hertz to normalised, and hertz to a legal
    // value. They ignore the limits passed in, so the constants must change together: the base 10
    // is 2000 / 200. A normalised 0.5 gives about 632 Hz. The test below 200 keeps zero and
    // negative input away from the logarithm.
    return { 200.0f, 2000.0f,
             [] (float, float, float x) { return 200.0f * std::pow (10.0f, x); },
             [] (float, float, float f) { return f < 200.0f ? 0.0f : std::log10 (std::min (f, 2000.0f) / 200.0f); },
             [] (float, float, float f) { return juce::jlimit (200.0f, 2000.0f, std::round (f)); } };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The names are added in table order, so the index from `noteFromText` is also the choice
    // index; reordering `noteDivisions` would change what a stored index means.
    juce::StringArray noteNames;
    for (const auto& note : noteDivisions)
        noteNames.add (note.name);

    // The order of these calls is the host order and matches `allIds`. The defaults must equal the
    // first factory preset's values, because the processor's constructor records that preset as
    // current without applying it.
    layout.add (switchParam (tremoloOn, "Tremolo", true));
    // The value is a position along the speed table, not hertz; a table of nine speeds fills 0..8
    // exactly.
    layout.add (floatParam (tremoloSpeed, "Tremolo Speed", linear (0.0f, 8.0f, 0.0f), 4.0f, "", speedFromText, speedText));
    layout.add (std::make_unique<ReadableChoice> (pid (tremoloNote), "Tremolo Note", noteNames, 2));
    layout.add (switchParam (tremoloSync, "Tremolo Sync", false));
    layout.add (floatParam (tremoloDepth, "Tremolo Depth", linear (0.0f, 100.0f, 1.0f), 60.0f, "%", percentFromText));
    layout.add (floatParam (tremoloShape, "Tremolo Shape", linear (0.0f, 100.0f, 1.0f), 0.0f, "", shapeFromText, shapeText));
    layout.add (floatParam (tremoloStereo, "Tremolo Stereo", linear (0.0f, 100.0f, 1.0f), 0.0f, "%", percentFromText));
    layout.add (floatParam (tremoloBalance, "Tremolo Balance", linear (-100.0f, 100.0f, 1.0f), 0.0f, "",
                            balanceFromText, balanceText));
    layout.add (floatParam (tremoloDrive, "Tremolo Drive", linear (0.0f, 100.0f, 1.0f), 0.0f, "%", percentFromText));
    layout.add (floatParam (tremoloCrossover, "Tremolo Crossover", crossoverRange(), 900.0f, "Hz", crossoverFromText,
                            crossoverText));
    // Typed gain lands on the 0.1 dB grid: "3.14 dB" becomes 3.1.
    layout.add (floatParam (outputGain, "Output", linear (-12.0f, 12.0f, 0.1f), 0.0f, "dB", decibelsFromText));
    layout.add (switchParam (masterBypass, "Bypass", false));
    return layout;
}
} // namespace quorvane::params
