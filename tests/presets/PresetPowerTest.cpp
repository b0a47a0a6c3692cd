// IN and POWER switch the effect in or out; presets carry sounds. Loading a preset by any route
// leaves the two switches as they are, and switching them is no edit of the loaded preset.

#include "PresetTestSupport.h"

using namespace quorvane;
using test::plain;
using test::setPlain;

namespace
{
constexpr const char* product = "Quorvane Harmonic Tremolo";

class PresetPowerTest : public testing::Test
{
protected:
    test::TempPresetRoot root;
    QuorvaneEffectsAudioProcessor processor;
    presets::PresetManager& manager = processor.presetManager;

    /** POWER on or off, with IN mirrored by the processor as the faceplate would see it. */
    void setPower (bool on)
    {
        setPlain (processor, "masterBypass", on ? 0.0f : 1.0f);
        ASSERT_TRUE (test::pumpUntil ([&] { return plain (processor, "tremoloOn") == (on ? 1.0f : 0.0f); }))
            << "the mirror did not run";
    }

    void expectPower (bool on)
    {
        processor.mirrorInAndPower(); // a mirror pass, if the load had set one off, has run by now
        EXPECT_EQ (plain (processor, "masterBypass"), on ? 0.0f : 1.0f);
        EXPECT_EQ (plain (processor, "tremoloOn"), on ? 1.0f : 0.0f);
    }

    juce::String currentName()
    {
        return manager.getCurrentName();
    }
};
} // namespace

TEST_F (PresetPowerTest, NoLoadingRouteSwitchesTheEffect)
{
    // Files saved with the power the other way round, one of this product and one of a sibling
    // (whose file names both switches), and an old file that names neither.
    const auto fileSavedWith = [this] (bool powerOn, const juce::String& name)
    {
        setPower (powerOn);
        EXPECT_TRUE (manager.save (name).wasOk());
        return root.folder (product).getChildFile (name + presets::PresetManager::fileExtension);
    };
    const auto savedOn = fileSavedWith (true, "Saved On");
    const auto savedOff = fileSavedWith (false, "Saved Off");
    const auto sibling = root.write ("Quorvane Modulation", "Chorus.quorvane-preset",
                                     "<QuorvanePreset product=\"Quorvane Modulation\"><Parameters stateVersion=\"13\">"
                                     "<PARAM id=\"tremoloOn\" value=\"1\"/><PARAM id=\"masterBypass\" value=\"0\"/>"
                                     "<PARAM id=\"tremoloDepth\" value=\"33\"/></Parameters></QuorvanePreset>");
    const auto old = root.write (product, "Old.quorvane-preset",
                                 "<QuorvanePreset product=\"Quorvane Harmonic Tremolo\"><Parameters stateVersion=\"5\">"
                                 "<PARAM id=\"tremoloDepth\" value=\"44\"/></Parameters></QuorvanePreset>");

    struct Route
    {
        const char* name;
        std::function<void (bool powerOn)> load;
        const char* expectedPreset;
    };
    const Route routes[] {
        { "factory row", [this] (bool) { manager.loadFactory (3); }, "Fast Shimmer" },
        { "Default", [this] (bool) { manager.loadFactory (0); }, "Default" },
        { "host program", [this] (bool) { processor.setCurrentProgram (6); }, "Quarter Pulse" },
        { "arrows", [this] (bool) { manager.loadFactory (4); manager.step (1); }, "Deep Swell" },
        { "own file saved the other way",
          [&] (bool on) { EXPECT_TRUE (manager.loadFile (on ? savedOff : savedOn)); },
          nullptr },
        { "sibling's file", [&] (bool) { EXPECT_TRUE (manager.loadFile (sibling)); }, "Chorus" },
        { "file without the switches", [&] (bool) { EXPECT_TRUE (manager.loadFile (old)); }, "Old" },
    };

    for (const auto& route : routes)
    {
        for (const bool on : { true, false })
        {
            SCOPED_TRACE (juce::String (route.name) + (on ? ", POWER on" : ", POWER off"));
            manager.loadFactory (9);
            setPower (on);

            route.load (on);

            expectPower (on);
            if (route.expectedPreset != nullptr)
            {
                EXPECT_EQ (currentName(), route.expectedPreset) << "the preset itself was applied";
            }
            EXPECT_FALSE (manager.isModified());
        }
    }
}

TEST_F (PresetPowerTest, SavedFilesKeepTheInValueInForce)
{
    // The file format is unchanged: IN is written as it stands, POWER (the host's bypass) not at all.
    for (const bool on : { true, false })
    {
        SCOPED_TRACE (on ? "POWER on" : "POWER off");
        setPower (on);
        ASSERT_TRUE (manager.save ("Power").wasOk());

        const auto xml = juce::parseXML (manager.getCurrent().file);
        ASSERT_NE (xml, nullptr);
        const auto* state = xml->getChildByName ("Parameters");
        ASSERT_NE (state, nullptr);
        const auto* in = state->getChildByAttribute ("id", "tremoloOn");
        ASSERT_NE (in, nullptr);
        EXPECT_EQ (in->getDoubleAttribute ("value", -1.0), on ? 1.0 : 0.0);
        EXPECT_EQ (state->getChildByAttribute ("id", "masterBypass"), nullptr);
    }
}

TEST_F (PresetPowerTest, SwitchingInOrPowerIsNoEdit)
{
    struct Case
    {
        const char* name;
        std::function<void()> load;
        int program;
    };
    const Case cases[] {
        { "factory preset", [this] { manager.loadFactory (2); }, 2 },
        { "user preset", [this] { ASSERT_TRUE (manager.save ("Mine").wasOk()); }, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setPower (true);
        c.load();

        setPower (false);
        EXPECT_FALSE (manager.isModified()) << "POWER off";
        EXPECT_EQ (processor.getCurrentProgram(), c.program);

        setPlain (processor, "tremoloOn", 1.0f); // IN back on switches POWER on through the mirror
        EXPECT_TRUE (test::pumpUntil ([&] { return plain (processor, "masterBypass") == 0.0f; }));
        EXPECT_FALSE (manager.isModified()) << "IN on";

        setPlain (processor, "tremoloDepth", 12.0f);
        EXPECT_TRUE (manager.isModified()) << "a knob still counts";
        setPlain (processor, "tremoloDepth", 60.0f);
    }
}
