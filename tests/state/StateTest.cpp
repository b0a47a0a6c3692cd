/*
 * Checks how settings become XML and come back, from raw bytes up to a processor's parameters.
 * Most tests write a small document as text, parse it with one helper, load it into a new
 * processor with the other and compare plain parameter values; some save again to see what the
 * loaded state keeps. The migration, integer and byte-level tests call their function directly,
 * without a processor.
 */
#include "TestSupport.h"

#include "state/StateXml.h"

#include <limits>

using namespace quorvane;

namespace
{
// Throws on a fixture that does not parse, so a typing mistake in a test is reported there and not
// as a null dereference later.
std::unique_ptr<juce::XmlElement> element (const juce::String& text)
{
    auto xml = juce::parseXML (text);
    if (xml == nullptr)
        throw std::runtime_error ("bad fixture");
    return xml;
}

void load (QuorvaneEffectsAudioProcessor& p, const juce::XmlElement& xml)
{
    state::loadXml (p.parameters, QuorvaneEffectsAudioProcessor::stateVersion,
                    QuorvaneEffectsAudioProcessor::migrateSettings, xml);
}
} // namespace

TEST (StateElement, ToXmlWritesEveryParameterAndTheVersion)
{
    QuorvaneEffectsAudioProcessor processor;
    test::setPlain (processor, "tremoloDepth", 25.0f);
    const auto xml = state::toXml (processor.parameters, 13);

    EXPECT_EQ (xml->getTagName(), "Parameters");
    EXPECT_EQ (xml->getIntAttribute ("stateVersion"), 13);
    // One child per parameter, so adding or removing a parameter changes this count.
    EXPECT_EQ (xml->getNumChildElements(), 12);
    ASSERT_NE (xml->getChildByAttribute ("id", "tremoloDepth"), nullptr);
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "tremoloDepth")->getDoubleAttribute ("value"), 25.0);
}

// In version 1 the note indices 3 and 4 are the other way round: 3 loads as 4, 4 as 3, and 5 is
// untouched. No version counts as version 1, and so does " +1", because a leading blank and a plus
// sign are accepted. From version 2 on the index is left alone, even at 14, which is newer than
// the 13 saved here.
TEST (StateElement, NoteIndicesOfVersionOneSwapAndMissingVersionMeansOne)
{
    struct Case
    {
        const char* versionAttribute;
        float stored;
        float expected;
    };
    const Case cases[] = {
        { "", 3.0f, 4.0f },          { "", 4.0f, 3.0f },         { "", 5.0f, 5.0f },
        { "stateVersion=\"1\"", 3.0f, 4.0f }, { "stateVersion=\"2\"", 3.0f, 3.0f },
        { "stateVersion=\" +1\"", 4.0f, 3.0f }, { "stateVersion=\"13\"", 3.0f, 3.0f },
        { "stateVersion=\"14\"", 4.0f, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.versionAttribute);
        QuorvaneEffectsAudioProcessor processor;
        auto xml = element (juce::String ("<Parameters ") + c.versionAttribute + "><PARAM id=\"tremoloNote\" value=\""
                            + juce::String (c.stored) + "\"/></Parameters>");
        load (processor, *xml);
        EXPECT_FLOAT_EQ (test::plain (processor, "tremoloNote"), c.expected);
        // The document's own version must not carry over into the next save: after loading version
        // 1 or 14, the saved state still says 13.
        EXPECT_EQ (state::toXml (processor.parameters, 13)->getIntAttribute ("stateVersion"), 13);
    }
}

// Works on a bare tree, because the duck and delay ids have no parameter here to read back. From
// version 11 a duck amount is limited to 0 to 100 and multiplied by -0.4: 50 gives -20, and 250
// counts as 100 and gives -40. The note swap uses the whole number, so 3.4 counts as 3 and becomes
// 4, while inf and -1e300 pass through unchanged.
TEST (StateElement, MigrationStepsForOtherProductsChildren)
{
    struct Case
    {
        int fromVersion;
        const char* id;
        const char* before; // nullptr: no value attribute
        const char* after;
    };
    const Case cases[] = {
        { 11, "reverbDuck", "50", "-20" },  { 11, "delayDuck", "100", "-40" }, { 11, "delayDuck", "250", "-40" },
        { 11, "delayDuck", "-3", "-0" },    { 11, "reverbDuck", nullptr, "-0" }, { 12, "reverbDuck", "50", "50" },
        { 1, "delayNote", "3.4", "4" },     { 1, "delayNote", nullptr, nullptr }, { 10, "delayNote", "3", "3" },
        // Found by fuzzing preset files: converted to a whole number before the comparison.
        { 1, "tremoloNote", "inf", "inf" }, { 1, "delayNote", "-1e300", "-1e300" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.fromVersion) + " " + c.id);
        juce::XmlElement xml ("Parameters");
        auto* child = xml.createNewChildElement ("PARAM");
        child->setAttribute ("id", c.id);
        if (c.before != nullptr)
            child->setAttribute ("value", c.before);

        QuorvaneEffectsAudioProcessor::migrateSettings (xml, c.fromVersion);

        // A note without a value must not be given one. The other rows compare doubles, where -0
        // equals 0, so they cannot tell the sign of a zero; the check after the loop does.
        if (c.after == nullptr)
            EXPECT_FALSE (child->hasAttribute ("value"));
        else
            EXPECT_EQ (child->getDoubleAttribute ("value"), juce::String (c.after).getDoubleValue());
    }

    // Negative zero, not zero, for a negative amount.
    juce::XmlElement xml ("Parameters");
    auto* child = xml.createNewChildElement ("PARAM");
    child->setAttribute ("id", "reverbDuck");
    child->setAttribute ("value", -5.0);
    QuorvaneEffectsAudioProcessor::migrateSettings (xml, 11);
    // signbit is needed because -0.0 == 0.0 is true. The -5 is raised to 0 and then multiplied by
    // a negative factor, which leaves the sign set.
    EXPECT_TRUE (std::signbit (child->getDoubleAttribute ("value")));
}

// reverbDuck matches no parameter, yet it must stay in the state and come out of the next save,
// already migrated from 50 to -20.
TEST (StateElement, ForeignChildrenSurviveAndVersionElevenRunsEveryStep)
{
    QuorvaneEffectsAudioProcessor processor;
    auto xml = element ("<Parameters stateVersion=\"11\"><PARAM id=\"reverbDuck\" value=\"50\"/>"
                        "<PARAM id=\"tremoloNote\" value=\"3\"/></Parameters>");
    load (processor, *xml);
    const auto saved = state::toXml (processor.parameters, 13);
    ASSERT_NE (saved->getChildByAttribute ("id", "reverbDuck"), nullptr);
    EXPECT_DOUBLE_EQ (saved->getChildByAttribute ("id", "reverbDuck")->getDoubleAttribute ("value"), -20.0);
    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloNote"), 3.0f); // the version-1 swap did not run
}

TEST (StateElement, MissingOrNonFiniteValuesTakeDefaultsAndOutOfRangeIsClamped)
{
    QuorvaneEffectsAudioProcessor processor;
    // Moved off their defaults first; otherwise a load that ignored the bad values would look the
    // same as one that reset them.
    test::setPlain (processor, "tremoloDepth", 10.0f);
    test::setPlain (processor, "tremoloDrive", 10.0f);
    test::setPlain (processor, "tremoloShape", 10.0f);
    test::setPlain (processor, "outputGain", 3.0f);

    auto xml = element ("<Parameters stateVersion=\"13\">"
                        "<PARAM id=\"tremoloDrive\" value=\"nan\"/>"
                        "<PARAM id=\"tremoloShape\" value=\"inf\"/>"
                        "<PARAM id=\"outputGain\"/>"
                        "<PARAM id=\"tremoloCrossover\" value=\"150\"/>"
                        "<PARAM id=\"tremoloSpeed\" value=\"9\"/>"
                        "</Parameters>");
    load (processor, *xml);

    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloDepth"), 60.0f);
    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloDrive"), 0.0f);
    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloShape"), 0.0f);
    EXPECT_FLOAT_EQ (test::plain (processor, "outputGain"), 0.0f);
    // Finite values outside the range go to its nearest end: 150 rises to the minimum of 200, and
    // 9 falls to the maximum of 8.
    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloCrossover"), 200.0f);
    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloSpeed"), 8.0f);
}

// A document with another root tag is ignored as a whole, so the 10 set beforehand survives. The
// comparison ignores case, so PARAMETERS loads its 80, but the next save does not keep that
// spelling.
TEST (StateElement, ForeignRootTagChangesNothingButCaseDoesNotMatter)
{
    for (const auto* tag : { "Settings", "PARAMETERS" })
    {
        SCOPED_TRACE (tag);
        QuorvaneEffectsAudioProcessor processor;
        test::setPlain (processor, "tremoloDepth", 10.0f);
        auto xml = element (juce::String ("<") + tag + " stateVersion=\"13\"><PARAM id=\"tremoloDepth\" value=\"80\"/></"
                            + tag + ">");
        load (processor, *xml);
        EXPECT_FLOAT_EQ (test::plain (processor, "tremoloDepth"), juce::String (tag) == "Settings" ? 10.0f : 80.0f);
        EXPECT_EQ (state::toXml (processor.parameters, 13)->getTagName(), "Parameters");
    }
}

// Reads blanks, at most one sign, then digits up to the first other character; no digits gives 0,
// so "+-5" is 0 and "12.9" is 12. Too many digits saturate at plus or minus 2147483647, so the
// lower end is one above the smallest int.
TEST (StateElement, LeadingIntegerParsesLikeAtoi)
{
    struct Case { const char* text; int value; };
    for (const auto c : { Case { "13", 13 }, Case { "  -2x", -2 }, Case { "+7", 7 }, Case { "abc", 0 }, Case { "", 0 },
                          Case { "12.9", 12 }, Case { "\n\t 5", 5 }, Case { "+-5", 0 }, Case { "-", 0 },
                          Case { "99999999999", std::numeric_limits<int>::max() },
                          Case { "-99999999999", -std::numeric_limits<int>::max() } })
        EXPECT_EQ (state::parseLeadingInt (c.text), c.value) << c.text;
}

TEST (StateElement, OutsideXmlThatTheFrameworkReaderCannotTakeIsRefused)
{
    struct Case
    {
        const char* what;
        // A std::string and not a char pointer, because one row holds a zero byte: its length of
        // 15 covers the 13 characters of the element, the zero and one byte after it. That last
        // byte is not valid UTF-8, yet the row must parse.
        std::string bytes;
        bool parses;
    };
    const Case cases[] = {
        { "plain", "<?xml version=\"1.0\"?> <Parameters/>", true },
        { "byte-order mark", "\xef\xbb\xbf<Parameters/>", true },
        { "no declaration", "  <Parameters a=\"\xc3\xa9\"/>", true },
        { "four-byte character", "<Parameters a=\"\xf0\x9f\x8e\xb8\"/>", true },
        { "character references", "<Parameters a=\"&#x41;&#65;\"/>", true },
        { "text after a zero byte", std::string ("<Parameters/>\0\xff", 15), true },
        // Found by fuzzing: each of these made the framework's reader misbehave.
        { "cut inside a multi-byte sequence", "<Parameters/>\xf0", false },
        { "stray continuation byte", "<Parameters a=\"\x80\"/>", false },
        { "overlong form in a name", "<Parameters><P\xc0\xad""AM/></Parameters>", false },
        { "overlong three-byte form", "<Parameters a=\"\xe0\x80\xad\"/>", false },
        { "encoded surrogate", "<Parameters a=\"\xed\xa0\x80\"/>", false },
        { "text ending inside a character reference", "<Parameters><P a=\"1\"/>&#xae", false },
        { "character reference without its semicolon", "<Parameters a=\"&#65\"/>", false },
        { "instruction inside an element", "<Parameters><?x?>text</Parameters>", false },
        { "second declaration", "<?xml version=\"1.0\"?><Parameters/><?xml?>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (state::parseUtf8Xml (c.bytes.data(), c.bytes.size()) != nullptr, c.parses) << c.what;
}

// The first of two equal attributes wins, so the speed is 4 and not 2. An exponent too large for a
// double counts as not finite, which sends the depth to its default of 60.
TEST (StateElement, RepeatedAttributesAndGiantExponentsRoundTrip)
{
    // Both found by fuzzing host states: a repeated "value" was read one way and saved another,
    // and an exponent of many digits overflowed the framework's number reader.
    QuorvaneEffectsAudioProcessor first;
    load (first, *element ("<Parameters stateVersion=\"13\">"
                           "<PARAM id=\"tremoloSpeed\" value=\"4\" value=\"2\"/>"
                           "<PARAM id=\"tremoloDepth\" value=\"1e99999999999\"/>"
                           "<PARAM id=\"tremoloDrive\" value=\"3e-0000000000000002\"/>"
                           "</Parameters>"));
    EXPECT_FLOAT_EQ (test::plain (first, "tremoloSpeed"), 4.0f);
    EXPECT_FLOAT_EQ (test::plain (first, "tremoloDepth"), 60.0f);
    EXPECT_FLOAT_EQ (test::plain (first, "tremoloDrive"), 0.0f);

    QuorvaneEffectsAudioProcessor second;
    // Had the save written the second attribute's 2, the first processor would still look right;
    // only loading its saved state into another one shows it.
    load (second, *state::toXml (first.parameters, 13));
    EXPECT_FLOAT_EQ (test::plain (second, "tremoloSpeed"), 4.0f);
}
