// What an LV2 host reads from the plug-in's ports: answers to patch:Get, and a report of every
// value the plug-in changes on its own. Driven through a bare lilv host (quorvane_lv2_probe).

#include "TestSupport.h"

#include <map>

namespace
{
using Reports = std::map<juce::String, std::map<juce::String, float>>; // phase → parameter → last value

Reports probe()
{
    juce::ChildProcess child;
    if (! child.start (juce::StringArray { QUORVANE_LV2_PROBE, QUORVANE_TEST_LV2 }))
        return {};
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (60000);
    EXPECT_EQ (child.getExitCode(), 0u) << output;

    Reports reports;
    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto words = juce::StringArray::fromTokens (line, " ", "");
        if (words.size() == 3)
            reports[words[0]][words[1]] = words[2].getFloatValue();
    }
    return reports;
}

class Lv2Ports : public testing::Test
{
protected:
    static void SetUpTestSuite() { reports = probe(); }
    static Reports reports;
};

Reports Lv2Ports::reports;
} // namespace

TEST_F (Lv2Ports, PatchGetForAllPropertiesReportsEveryCurrentValue)
{
    const std::map<juce::String, float> defaults {
        { "tremoloOn", 1.0f },      { "tremoloSpeed", 4.0f },   { "tremoloNote", 2.0f },     { "tremoloSync", 0.0f },
        { "tremoloDepth", 60.0f },  { "tremoloShape", 0.0f },   { "tremoloStereo", 0.0f },   { "tremoloBalance", 0.0f },
        { "tremoloDrive", 0.0f },   { "tremoloCrossover", 900.0f }, { "outputGain", 0.0f }, { "masterBypass", 0.0f },
    };
    EXPECT_EQ (reports["get-all"], defaults);
}

TEST_F (Lv2Ports, PatchGetForOnePropertyReportsJustThatOne)
{
    EXPECT_EQ (reports["get-one"], (std::map<juce::String, float> { { "tremoloCrossover", 900.0f } }));
}

TEST_F (Lv2Ports, ValuesThePluginChangesItselfReachTheHost)
{
    SCOPED_TRACE ("a factory program restored as an LV2 preset");
    auto& program = reports["program"];
    EXPECT_EQ (program["tremoloSync"], 1.0f);
    EXPECT_EQ (program["tremoloNote"], 5.0f);
    EXPECT_EQ (program["tremoloDepth"], 80.0f);

    // A stored state restored over values the host set since: the host hears them come back.
    EXPECT_EQ (reports["restore"], (std::map<juce::String, float> { { "tremoloSync", 0.0f }, { "tremoloDepth", 80.0f } }));

    // POWER set by the host switches IN off, and the host hears it.
    EXPECT_EQ (reports["mirror"], (std::map<juce::String, float> { { "tremoloOn", 0.0f } }));
}
