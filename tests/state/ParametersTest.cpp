/*
 * Pins the parameter list a host sees and the conversions between the three forms of a value: the
 * host's position from 0 to 1, the plain value and the text. Separate tests print known values,
 * read typed text and send printed text back through the reader. Speed needs care, because its
 * plain value is a position from 0 to 8 in a table of frequencies, while its text is in hertz.
 */
#include "TestSupport.h"

#include "state/Parameters.h"

using namespace quorvane;
using test::param;

namespace
{
struct Expected
{
    const char* id;
    const char* name;
    const char* label;
    const char* defaultText;
};

// A row's place is the parameter's index in the host's list, so inserting or reordering a
// parameter fails the test even if each id still exists.
const Expected expectedParameters[] = {
    { "tremoloOn", "Tremolo", "", "On" },
    { "tremoloSpeed", "Tremolo Speed", "", "4.00 Hz" },
    { "tremoloNote", "Tremolo Note", "", "1/8" },
    { "tremoloSync", "Tremolo Sync", "", "Off" },
    { "tremoloDepth", "Tremolo Depth", "%", "60" },
    { "tremoloShape", "Tremolo Shape", "", "Sine" },
    { "tremoloStereo", "Tremolo Stereo", "%", "0" },
    { "tremoloBalance", "Tremolo Balance", "", "Centre" },
    { "tremoloDrive", "Tremolo Drive", "%", "0" },
    { "tremoloCrossover", "Tremolo Crossover", "Hz", "900 Hz" },
    { "outputGain", "Output", "dB", "0.0" },
    { "masterBypass", "Bypass", "", "Off" },
};
} // namespace

TEST (Parameters, TwelveInHostOrderWithNamesLabelsAndDefaults)
{
    QuorvaneEffectsAudioProcessor processor;
    const auto& all = processor.getParameters();
    ASSERT_EQ (all.size(), 12);

    for (int i = 0; i < 12; ++i)
    {
        const auto& e = expectedParameters[i];
        SCOPED_TRACE (e.id);
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (all[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, e.id);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ (p->getLabel(), e.label);
        EXPECT_EQ (p->getCurrentValueAsText(), e.defaultText);
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

TEST (Parameters, TextForms)
{
    QuorvaneEffectsAudioProcessor processor;
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Speed positions between entries print the geometric mean: 3.5 gives the root of 3 x 4, "3.46
    // Hz", and 7.5 the root of 10 x 12, "11.0 Hz". Decimals drop from two to one at 10 Hz. Shape
    // has names only at 0, 50 and 100. A negative balance is bass and a positive one treble. The
    // crossover changes to kHz at 1000, so 1234 prints as "1.2 kHz".
    const Case cases[] = {
        { "tremoloSpeed", 0.0f, "0.50 Hz" },   { "tremoloSpeed", 3.5f, "3.46 Hz" },
        { "tremoloSpeed", 4.0f, "4.00 Hz" },   { "tremoloSpeed", 7.0f, "10.0 Hz" },
        { "tremoloSpeed", 7.5f, "11.0 Hz" },   { "tremoloSpeed", 8.0f, "12.0 Hz" },
        { "tremoloShape", 0.0f, "Sine" },      { "tremoloShape", 25.0f, "25%" },
        { "tremoloShape", 50.0f, "Triangle" }, { "tremoloShape", 51.0f, "51%" },
        { "tremoloShape", 100.0f, "Square" },  { "tremoloBalance", 0.0f, "Centre" },
        { "tremoloBalance", -40.0f, "40% Bass" }, { "tremoloBalance", -100.0f, "100% Bass" },
        { "tremoloBalance", 35.0f, "35% Treble" }, { "tremoloCrossover", 900.0f, "900 Hz" },
        { "tremoloCrossover", 1000.0f, "1.0 kHz" }, { "tremoloCrossover", 1234.0f, "1.2 kHz" },
        { "tremoloCrossover", 2000.0f, "2.0 kHz" }, { "tremoloNote", 5.0f, "1/4" },
        { "tremoloNote", 1.0f, "1/8T" },       { "outputGain", -12.0f, "-12.0" },
        { "tremoloDepth", 100.0f, "100" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.plain));
        auto& p = param (processor, c.id);
        // getText takes the host's position, so the plain value is converted first.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.plain), 100), c.text);
    }

    // Out-of-range positions print as the nearest end; the text functions never shorten.
    EXPECT_EQ (params::speedText (-3.0f), "0.50 Hz");
    EXPECT_EQ (params::speedText (9.0f), "12.0 Hz");
    EXPECT_EQ (param (processor, "tremoloSpeed").getText (1.0f, 2), "12.0 Hz");
}

TEST (Parameters, SpeedMappingIsGeometricBetweenTableEntries)
{
    // Whole positions must hit the nine table entries without interpolation error.
    for (int i = 0; i < 9; ++i)
        EXPECT_DOUBLE_EQ (speedPositionToHz (i), QuorvaneEffectsAudioProcessor::tremoloSpeedsHz[(size_t) i]);
    // Halfway between 3 and 4 Hz this gives about 3.464, where linear interpolation would give
    // 3.5.
    EXPECT_NEAR (speedPositionToHz (3.5), std::sqrt (3.0 * 4.0), 1e-12);
    EXPECT_NEAR (speedPositionToHz (0.5), std::sqrt (0.5), 1e-12);
}

TEST (Parameters, CrossoverHoldsWholeHertzInRange)
{
    QuorvaneEffectsAudioProcessor processor;
    auto& p = param (processor, "tremoloCrossover");
    const auto range = p.getNormalisableRange();

    // The middle of the travel is the root of 200 x 2000, so equal steps are equal ratios. The
    // range itself does not round; whole hertz appear only in the stored value checked below.
    EXPECT_NEAR (range.convertFrom0to1 (0.5f), 632.46f, 0.01f);
    EXPECT_FLOAT_EQ (range.convertTo0to1 (150.0f), 0.0f);
    EXPECT_FLOAT_EQ (range.convertTo0to1 (5000.0f), 1.0f);

    struct Case { float in, stored; };
    // Values are rounded to the nearest hertz, with 632.5 going up to 633, and limited to 200 and
    // 2000.
    for (const auto c : { Case { 999.6f, 1000.0f }, Case { 150.0f, 200.0f }, Case { 2500.0f, 2000.0f },
                          Case { 632.5f, 633.0f } })
    {
        test::setPlain (processor, "tremoloCrossover", c.in);
        EXPECT_FLOAT_EQ (test::plain (processor, "tremoloCrossover"), c.stored) << c.in;
    }
    // The text is made from the rounded 1000, so it changes to kHz; the unrounded 999.6 lies below
    // that switch.
    test::setPlain (processor, "tremoloCrossover", 999.6f);
    EXPECT_EQ (p.getCurrentValueAsText(), "1.0 kHz");
}

TEST (Parameters, EveryPrintedTextReadsBackToItsValue)
{
    QuorvaneEffectsAudioProcessor processor;
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        for (int step = 0; step <= 400; ++step)
        {
            // Going to the plain value and back lands on a legal value, because the parameter's
            // own conversion snaps, so stepped parameters are printed at their real steps.
            const auto normalised = ranged->convertTo0to1 (ranged->convertFrom0to1 ((float) step / 400.0f));
            const auto text = ranged->getText (normalised, 100);
            SCOPED_TRACE (ranged->paramID + " \"" + text + "\"");
            // Read back, the value prints the same text: equal within the printed precision.
            EXPECT_EQ (ranged->getText (ranged->getValueForText (text), 100), text);
        }
    }
}

TEST (Parameters, TypedTextGivesTheValueItNames)
{
    QuorvaneEffectsAudioProcessor processor;
    struct Case
    {
        const char* id;
        const char* text;
        float plain;
    };
    // Case and extra spaces are ignored, a unit may be left out, and a comma works as a decimal
    // point, so "1,5 khz" gives 1500. The word Bass makes the number negative. Speed text names
    // hertz, not a position: "10.0 Hz" gives 7 and "12" gives 8. Numbers out of range stop at the
    // nearest end, as "50" does at 200 for the crossover.
    const Case cases[] = {
        { "tremoloBalance", "40% Bass", -40.0f },   { "tremoloBalance", "40% Treble", 40.0f },
        { "tremoloBalance", "-40", -40.0f },        { "tremoloBalance", " 25 % bass ", -25.0f },
        { "tremoloBalance", "centre", 0.0f },       { "tremoloBalance", "Center", 0.0f },
        { "tremoloShape", "Triangle", 50.0f },      { "tremoloShape", "SQUARE", 100.0f },
        { "tremoloShape", "sine", 0.0f },           { "tremoloShape", "25%", 25.0f },
        { "tremoloCrossover", "1.2 kHz", 1200.0f }, { "tremoloCrossover", "2.0 kHz", 2000.0f },
        { "tremoloCrossover", "1500", 1500.0f },    { "tremoloCrossover", "1500Hz", 1500.0f },
        { "tremoloCrossover", "1,5 khz", 1500.0f }, { "tremoloCrossover", "50", 200.0f },
        { "tremoloSpeed", "10.0 Hz", 7.0f },        { "tremoloSpeed", "0.50 Hz", 0.0f },
        { "tremoloSpeed", "3 Hz", 3.0f },           { "tremoloSpeed", "12", 8.0f },
        { "tremoloSpeed", "100 hz", 8.0f },         { "tremoloNote", "1/4", 5.0f },
        { "tremoloNote", " 1/8t ", 1.0f },          { "tremoloNote", "1/8 D", 4.0f },
        { "tremoloDepth", "45%", 45.0f },           { "tremoloDepth", "45", 45.0f },
        { "outputGain", "-3.5 dB", -3.5f },         { "outputGain", "+6db", 6.0f },
        { "tremoloSync", "On", 1.0f },              { "tremoloOn", "off", 0.0f },
        { "masterBypass", "1", 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.id) + " \"" + c.text + "\"");
        auto& p = param (processor, c.id);
        // The result passes through the 0 to 1 form, so a small float error is allowed.
        EXPECT_NEAR (p.convertFrom0to1 (p.getValueForText (c.text)), c.plain, 1.0e-4f);
    }
}

TEST (Parameters, UnreadableTextLeavesTheValueAsItWas)
{
    QuorvaneEffectsAudioProcessor processor;
    // Balance, sync and crossover are moved off their defaults, so a reader that fell back to the
    // default, or to zero, would be caught.
    test::setPlain (processor, "tremoloBalance", -30.0f);
    test::setPlain (processor, "tremoloNote", 6.0f);
    test::setPlain (processor, "tremoloSync", 1.0f);
    test::setPlain (processor, "tremoloCrossover", 1500.0f);
    // Some of these would get past a lenient number reader: "12 parsecs" and "1/3" begin with a
    // valid number, and "nan" and "inf" are accepted by some parsers. The entire text has to make
    // sense for the parameter.
    for (const auto* text : { "", "abc", "Hz", "1/3", "fast", "nan", "inf", "12 parsecs", "--4" })
        for (const auto* id : { "tremoloBalance", "tremoloNote", "tremoloSync", "tremoloCrossover", "tremoloSpeed" })
        {
            SCOPED_TRACE (std::string (id) + " \"" + text + "\"");
            auto& p = param (processor, id);
            // Unreadable text gives back the current position unchanged, hence the exact
            // comparison.
            EXPECT_EQ (p.getValueForText (text), p.getValue());
        }
}
