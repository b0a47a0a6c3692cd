// Host programs through the built VST3 and LV2 binaries, as a DAW loads them: choosing a program
// never switches the effect in or out, and switching it leaves the program unedited.

#include "host/HostTestSupport.h"

namespace
{
using quorvane::test::Format;

class PresetPowerHost : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = quorvane::hosting::loadPlugin (juce::File (GetParam().bundle), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 256);

        for (auto* p : plugin->getParameters())
        {
            const auto name = p->getName (100);
            const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*> (p) != nullptr
                                ? static_cast<juce::HostedAudioProcessorParameter*> (p)->getParameterID()
                                : juce::String();
            if (name == "Tremolo")
                in = p;
            // The LV2 host adds a "Bypass" of its own for the enabled port; ours has our identifier.
            if (name == "Bypass" && (power == nullptr || id.containsIgnoreCase ("masterBypass")))
                power = p;
        }
        ASSERT_TRUE (in != nullptr && power != nullptr);
        editor = quorvane::test::editorWhereTheHostNeedsIt (*plugin, isVst3());
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    bool isVst3() const { return juce::String (GetParam().name) == "VST3"; }

    void runBlocks (int blocks) { quorvane::test::runBlocks (*plugin, blocks); }

    /** POWER on or off as the host sets it; waits (up to ten seconds) for IN to follow. */
    void setPower (bool on)
    {
        power->setValueNotifyingHost (on ? 0.0f : 1.0f);
        for (int i = 0; i < 1000 && (in->getValue() >= 0.5f) != on; ++i)
            runBlocks (2);
        runBlocks (4);
        ASSERT_EQ (in->getValue() >= 0.5f, on) << "IN did not follow POWER";
    }

    /** The plug-in's own state element, which the checks read. */
    std::unique_ptr<juce::XmlElement> pluginState() { return quorvane::test::pluginStateXml (*plugin, isVst3()); }

    void selectProgram (const juce::String& name)
    {
        for (int i = 0; i < plugin->getNumPrograms(); ++i)
            if (plugin->getProgramName (i) == name)
                plugin->setCurrentProgram (i);
        runBlocks (8);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor; // goes before the plug-in
    juce::AudioProcessorParameter* in = nullptr;
    juce::AudioProcessorParameter* power = nullptr;
};
} // namespace

TEST_P (PresetPowerHost, ProgramsLeaveInAndPowerAlone)
{
    const auto value = [] (const juce::XmlElement& xml, const char* id)
    {
        auto* child = xml.getChildByAttribute ("id", id);
        return child != nullptr ? child->getDoubleAttribute ("value", -1.0) : -1.0;
    };

    // "Default" names no value at all, so it used to switch POWER back on by resetting IN.
    struct Step
    {
        bool powerOn;
        const char* program;
        double depth;
    };
    const Step steps[] { { false, "Fast Shimmer", 40.0 }, { false, "Default", 60.0 }, { true, "Deep Swell", 90.0 } };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.program) + (step.powerOn ? ", POWER on" : ", POWER off"));
        setPower (step.powerOn);
        selectProgram (step.program);

        const auto xml = pluginState();
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("preset"), step.program);
        EXPECT_DOUBLE_EQ (value (*xml, "tremoloDepth"), step.depth) << "the program was applied";
        EXPECT_DOUBLE_EQ (value (*xml, "tremoloOn"), step.powerOn ? 1.0 : 0.0);
        EXPECT_DOUBLE_EQ (value (*xml, "masterBypass"), step.powerOn ? 0.0 : 1.0);
    }
}

TEST_P (PresetPowerHost, SwitchingPowerLeavesTheProgramUnedited)
{
    setPower (true);
    selectProgram ("Slow Pulse");
    setPower (false);
    setPower (true);
    setPower (false);

    const auto xml = pluginState();
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getStringAttribute ("preset"), "Slow Pulse");
    EXPECT_EQ (xml->getStringAttribute ("presetModified"), "0");
}

INSTANTIATE_TEST_SUITE_P (Formats, PresetPowerHost,
                          testing::Values (Format { "VST3", QUORVANE_TEST_VST3 }, Format { "LV2", QUORVANE_TEST_LV2 }),
                          [] (const auto& p) { return std::string (p.param.name); });
