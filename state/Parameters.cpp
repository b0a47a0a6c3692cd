/*
 * Builds the host parameters from the rows of the parameter table and converts between plain
 * values and the text users see or type. Creating the layout walks the table and makes one
 * parameter per row, its class chosen by the row's kind. Each class overrides the framework's text
 * reading: typed text goes through a parser to a plain value and returns as a normalised 0 to 1
 * value, or as the present value when the parser gives nothing. The parsers share one strict
 * number reader. A compile-time check ties the table to the chain's controls.
 */
#include "state/Parameters.h"

#include <charconv>

namespace quorvane::params
{
namespace
{
    // Every field of the chain's controls is fed by exactly one row, whose default is the chain's own.
    constexpr bool feedsEveryControlOnceWithItsDefault()
    {
        constexpr dsp::Controls defaults;
        // Equal sizes mean as many float fields as rows; with no field used twice below, no field
        // can be left without a row.
        if (sizeof (dsp::Controls) != table.size() * sizeof (float))
            return false;
        for (size_t i = 0; i < table.size(); ++i)
        {
            if (defaults.*table[i].control != table[i].defaultValue)
                return false;
            for (size_t j = 0; j < i; ++j)
                if (table[j].control == table[i].control)
                    return false;
        }
        return true;
    }
    // Adding a control without a row, or changing a default on one side only, stops the build
    // here.
    static_assert (feedsEveryControlOnceWithItsDefault());

    // Hosts key automation and saved projects to this; a new hint goes with a new identifier.
    constexpr int versionHint = 1;

    juce::ParameterID pid (const char* id) { return { id, versionHint }; }

    juce::NormalisableRange<float> rangeOf (const Parameter& row)
    {
        return row.range != nullptr ? row.range() : juce::NormalisableRange<float> { row.start, row.end, row.step };
    }

    juce::AudioParameterFloatAttributes attributesOf (const Parameter& row)
    {
        auto attributes = juce::AudioParameterFloatAttributes().withLabel (row.label);
        if (row.text != nullptr)
            attributes = attributes.withStringFromValueFunction ([text = row.text] (float v, int)
                                                                 { return text (v); });
        return attributes;
    }

    juce::StringArray noteNames()
    {
        juce::StringArray names;
        for (const auto& note : noteDivisions)
            names.add (note.name);
        return names;
    }

    // Typed text that cannot be read leaves each parameter where it is (the framework's readers
    // would take the number at the start of the text, or none, as the new value).
    class ReadableFloat final : public juce::AudioParameterFloat
    {
    public:
        // The bases are built before `row` is set, so their arguments come from `rowIn`. Only a
        // reference is kept: the row must outlive the parameter.
        explicit ReadableFloat (const Parameter& rowIn)
            : juce::AudioParameterFloat (pid (rowIn.id), rowIn.name, rangeOf (rowIn), rowIn.defaultValue,
                                         attributesOf (rowIn)),
              row (rowIn)
        {
        }

        float getValueForText (const juce::String& text) const override
        {
            const auto plain = row.fromText != nullptr ? row.fromText (text) : numberFromText (text, row.label);
            // Snapping also clamps, so "150" typed for a 0 to 100 depth becomes 100 and returns
            // 1.0.
            if (plain)
                return convertTo0to1 (range.snapToLegalValue (*plain));
            return static_cast<const juce::AudioProcessorParameter*> (this)->getValue(); // private in the bases
        }

    private:
        const Parameter& row; ///< a row of the static table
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

    // Toggles and choices take only identifier, name and default from the row; their range comes
    // from the framework's class. Numbers use the whole row.
    std::unique_ptr<juce::RangedAudioParameter> makeParameter (const Parameter& row)
    {
        switch (row.kind)
        {
            case Kind::toggle: return std::make_unique<ReadableBool> (pid (row.id), row.name, row.defaultValue >= 0.5f);
            case Kind::choice:
                return std::make_unique<ReadableChoice> (pid (row.id), row.name, noteNames(), (int) row.defaultValue);
            case Kind::number: return std::make_unique<ReadableFloat> (row);
        }
        return {};
    }

    /** `text` trimmed and lower-cased, without `suffix` (and the spaces before it) if it ends so. */
    juce::String withoutSuffix (const juce::String& text, const char* suffix, bool* found = nullptr)
    {
        // `suffix` must be lower case, since the text is lowered before the comparison, and ASCII,
        // since its length in bytes is used as a count of characters.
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
        // "1,5" reads as 1.5, but in text that already has a point a comma stays and makes the
        // parse fail.
        if (! t.containsChar ('.'))
            t = t.replaceCharacter (',', '.');
        // `std::from_chars` takes a leading minus but no plus.
        if (t.startsWithChar ('+'))
            t = t.substring (1);
        const auto utf8 = t.toStdString();
        double value = 0.0;
        const auto* end = utf8.data() + utf8.size();
        const auto [stop, error] = std::from_chars (utf8.data(), end, value, std::chars_format::general);
        // `stop != end` rejects trailing text such as "12abc". The finite test is needed because
        // `std::from_chars` accepts "inf" and "nan".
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

    int roundHalfAway (float v) { return (int) std::round (v); }
} // namespace

juce::String speedText (float position)
{
    const auto hz = speedPositionToHz ((double) position);
    return juce::String (hz, hz < 10.0 ? 2 : 1) + " Hz";
}

juce::String shapeText (float value)
{
    // Rounding comes first, so 49.6 shows as "Triangle" and not as "50%".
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

std::optional<float> numberFromText (const juce::String& text, const juce::String& unit)
{
    // The lowered unit is a temporary that lives until the end of this statement; its raw pointer
    // must not be stored for later use.
    return asFloat (wholeNumber (withoutSuffix (text, unit.toLowerCase().toRawUTF8())));
}

std::optional<float> speedFromText (const juce::String& text)
{
    const auto hz = wholeNumber (withoutSuffix (text, "hz"));
    if (! hz)
        return {};

    const auto& speeds = tremoloSpeedsHz;
    // Clamping keeps zero and negative rates away from the logarithm and the result within the
    // table's positions.
    const auto rate = std::clamp (*hz, speeds.front(), speeds.back());
    size_t i = 0;
    // Stops at the last pair at the latest, so `i + 1` stays a valid index.
    while (i < speeds.size() - 2 && rate > speeds[i + 1])
        ++i;
    // The fraction is logarithmic between neighbours: were they 2 and 4 Hz, 2.83 Hz would give
    // about `i` + 0.5. A rate equal to the upper one gives exactly the next position.
    return (float) ((double) i + std::log (rate / speeds[i]) / std::log (speeds[i + 1] / speeds[i]));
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
    // The side word follows the percent sign, so it must go first: "30% Bass" becomes "30%", then
    // 30, and returns -30.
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
    // "khz" is tried before "hz", which it also ends with; removing only "hz" from "1.5 kHz" would
    // leave "1.5 k", which is no number. Here it gives 1500.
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
    // Blanks are removed from the typed text but not from the names, so a division whose name held
    // a space could never match.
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
    // Numbers switch at one half: "0.5" is on, "0.4" is off.
    if (const auto v = wholeNumber (t))
        return *v >= 0.5;
    return {};
}

juce::NormalisableRange<float> crossoverRange()
{
    // Position 0.5 maps to about 632.5 Hz, which snaps to 632. The mappings ignore the limits
    // passed to them, so the 200, the 2000 and the factor of ten between them must change
    // together.
    return { 200.0f, 2000.0f,
             [] (float, float, float x)
             { return 200.0f * std::pow (10.0f, x); },
             [] (float, float, float f)
             { return f < 200.0f ? 0.0f : std::log10 (std::min (f, 2000.0f) / 200.0f); },
             [] (float, float, float f)
             { return juce::jlimit (200.0f, 2000.0f, std::round (f)); } };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    // Iterating by reference matters: number parameters keep a reference to their row, and a copy
    // made by the loop would be gone after each pass.
    for (const auto& row : table)
        layout.add (makeParameter (row));
    return layout;
}
} // namespace quorvane::params
