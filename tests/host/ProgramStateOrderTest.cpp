// Programs and saved states through the built VST3 and LV2, in each order a host may deliver them
// when it reopens a session: what runs afterwards is the saved state, the host reads what runs, and
// a program the host loads is not reported back to it as the musician's edit.

#include "host/HostTestSupport.h"

#include "TestSupport.h"

namespace
{
using quorvane::test::Format;

const char* const preset = "Quarter Pulse"; // SYNC on, note 1/4, depth 80

/** What the host hears from the plug-in: gestures are how a plug-in reports a musician's edit.
    The plug-in may call in from its own message thread. */
struct HostEars final : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    std::atomic<int> gestures { 0 };
};

class ProgramStateOrder : public testing::TestWithParam<Format>
{
protected:
    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = quorvane::hosting::loadPlugin (juce::File (GetParam().bundle), 48000.0, 512, error);
        EXPECT_NE (plugin, nullptr) << error;
        if (plugin != nullptr)
            plugin->prepareToPlay (48000.0, 256);
        return plugin;
    }

    bool isVst3() const { return juce::String (GetParam().name) == "VST3"; }

    static void selectProgram (juce::AudioPluginInstance& p, const juce::String& name)
    {
        for (int i = 0; i < p.getNumPrograms(); ++i)
            if (p.getProgramName (i) == name)
                p.setCurrentProgram (i);
    }

    /** Our parameters as the host lists them, by the names they show (the LV2 host adds a
        "Bypass" of its own for the enabled port; ours carries our identifier). */
    std::map<juce::String, juce::AudioProcessorParameter*> hostParameters (juce::AudioPluginInstance& p)
    {
        std::map<juce::String, juce::AudioProcessorParameter*> result;
        for (auto* param : p.getParameters())
        {
            auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param);
            const auto name = param->getName (100);
            if (hosted != nullptr && idForName (name).isNotEmpty())
                if (name != "Bypass" || ! result.count (name) || hosted->getParameterID().containsIgnoreCase ("masterBypass"))
                    result[name] = param;
        }
        return result;
    }

    juce::String idForName (const juce::String& name)
    {
        for (auto* p : reference.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getName (100) == name)
                return ranged->paramID;
        return {};
    }

    /** The plug-in's own values (what runs), plain, by identifier. */
    std::map<juce::String, float> runningValues (juce::AudioPluginInstance& p)
    {
        std::map<juce::String, float> result;
        if (const auto xml = quorvane::test::pluginStateXml (p, isVst3()))
            for (auto* child : xml->getChildWithTagNameIterator ("PARAM"))
                result[child->getStringAttribute ("id")] = (float) child->getDoubleAttribute ("value");
        return result;
    }

    /** What the host reads, plain, by identifier. The LV2 host spreads a value linearly over the
        range the plug-in declares; the VST3 host hands over our own normalised value. */
    std::map<juce::String, float> hostValues (juce::AudioPluginInstance& p)
    {
        std::map<juce::String, float> result;
        for (const auto& [name, param] : hostParameters (p))
        {
            const auto& range = reference.parameters.getParameter (idForName (name))->getNormalisableRange();
            const auto v = param->getValue();
            result[idForName (name)] = isVst3() ? range.convertFrom0to1 (v) : range.start + v * (range.end - range.start);
        }
        return result;
    }

    bool near (const std::map<juce::String, float>& a, const std::map<juce::String, float>& b)
    {
        if (a.size() != b.size())
            return false;
        for (const auto& [id, value] : a)
        {
            const auto& range = reference.parameters.getParameter (id)->getNormalisableRange();
            if (! b.count (id) || std::abs (b.at (id) - value) > 1.0e-4f * (range.end - range.start))
                return false;
        }
        return true;
    }

    static std::string describe (const std::map<juce::String, float>& values)
    {
        std::string text;
        for (const auto& [id, value] : values)
            text += (id + "=" + juce::String (value, 2) + " ").toStdString();
        return text;
    }

    /** Runs blocks until `done`, then a while longer, so that a late report could still undo it. */
    template <typename Condition>
    static bool settle (juce::AudioPluginInstance& p, Condition&& done)
    {
        const auto held = quorvane::test::pollUntil (done, quorvane::test::defaultWaitMs,
                                                     [&] { quorvane::test::runBlocks (p, 2); });
        quorvane::test::runBlocks (p, 20);
        return held && done();
    }

    /** A session saved after the preset and three edits through the host's controls. */
    juce::MemoryBlock savedSession (std::map<juce::String, float>& values)
    {
        auto plugin = load();
        juce::MemoryBlock saved;
        if (plugin == nullptr)
            return saved;
        selectProgram (*plugin, preset);
        quorvane::test::runBlocks (*plugin, 4);
        auto params = hostParameters (*plugin);
        params.at ("Tremolo Sync")->setValueNotifyingHost (0.0f);
        params.at ("Tremolo Depth")->setValueNotifyingHost (0.41f); // 41 %, in both hosts' scales
        params.at ("Tremolo Drive")->setValueNotifyingHost (0.26f);
        settle (*plugin, [&] { return near (runningValues (*plugin), hostValues (*plugin)); });
        values = runningValues (*plugin);
        plugin->getStateInformation (saved);
        plugin->releaseResources();
        return saved;
    }

    /** Our parameters' names, identifiers and ranges. */
    QuorvaneEffectsAudioProcessor reference;
};
} // namespace

TEST_P (ProgramStateOrder, ReopeningKeepsTheEditsSavedAfterAProgram)
{
    std::map<juce::String, float> saved;
    const auto session = savedSession (saved);
    ASSERT_GT (session.getSize(), 0u);
    ASSERT_EQ (saved.size(), 12u);
    ASSERT_FLOAT_EQ (saved.at ("tremoloDepth"), 41.0f);
    ASSERT_FLOAT_EQ (saved.at ("tremoloNote"), 5.0f) << "the preset's own value";

    const auto restore = [&] (juce::AudioPluginInstance& p) { p.setStateInformation (session.getData(), (int) session.getSize()); };
    const auto program = [] (juce::AudioPluginInstance& p) { selectProgram (p, preset); };
    const auto blocks = [] (juce::AudioPluginInstance& p) { quorvane::test::runBlocks (p, 4); };
    using Step = std::function<void (juce::AudioPluginInstance&)>;
    struct Order
    {
        const char* name;
        std::vector<Step> steps;
        bool keepsTheEdits;
    };
    // An LV2 host carries a preset's values in its ports and never chooses the program again when
    // it reopens a session: a program it chooses after a state is the musician's, and applies.
    const Order orders[] = {
        { "program, blocks, state", { program, blocks, restore }, true },
        { "program, state: the program's reports reach the host after the state", { program, restore }, true },
        { "state, program", { restore, program }, isVst3() },
    };

    for (const auto& [name, steps, keepsTheEdits] : orders)
    {
        SCOPED_TRACE (name);
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        for (const auto& step : steps)
            step (*plugin);

        if (! keepsTheEdits)
        {
            EXPECT_TRUE (settle (*plugin, [&] { return std::abs (hostValues (*plugin).at ("tremoloDepth") - 80.0f) < 0.01f
                                                       && near (runningValues (*plugin), hostValues (*plugin)); }))
                << "host reads: " << describe (hostValues (*plugin)) << "\nruns:       " << describe (runningValues (*plugin));
            plugin->releaseResources();
            continue;
        }

        EXPECT_TRUE (settle (*plugin, [&] { return near (runningValues (*plugin), saved); }))
            << "runs:  " << describe (runningValues (*plugin)) << "\nsaved: " << describe (saved);
        EXPECT_TRUE (settle (*plugin, [&] { return near (hostValues (*plugin), saved); }))
            << "host reads: " << describe (hostValues (*plugin)) << "\nsaved:      " << describe (saved);

        const auto xml = quorvane::test::pluginStateXml (*plugin, isVst3());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("preset"), preset);
        EXPECT_EQ (xml->getStringAttribute ("presetModified"), "1");

        // Once audio has run, choosing the program again is a musician's choice: it reverts.
        program (*plugin);
        EXPECT_TRUE (settle (*plugin, [&] { return std::abs (hostValues (*plugin).at ("tremoloDepth") - 80.0f) < 0.01f; }));
        EXPECT_TRUE (near (runningValues (*plugin), hostValues (*plugin)));
        plugin->releaseResources();
    }
}

TEST_P (ProgramStateOrder, AHostProgramIsNotReportedAsAnEdit)
{
    // With the editor open the host's thread becomes the plug-in's message thread, where value
    // changes used to be reported as edits at once.
    for (const auto editorOpen : { false, true })
    {
        SCOPED_TRACE (editorOpen ? "editor open" : "editor closed");
        auto plugin = load();
        ASSERT_NE (plugin, nullptr);
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        if (editorOpen)
        {
            editor.reset (plugin->createEditor());
            ASSERT_NE (editor, nullptr);
            editor->addToDesktop (0);
            editor->setVisible (true);
        }
        quorvane::test::runBlocks (*plugin, 4);

        HostEars ears;
        plugin->addListener (&ears);
        selectProgram (*plugin, preset);
        EXPECT_TRUE (settle (*plugin, [&] { return near (hostValues (*plugin), runningValues (*plugin))
                                                   && std::abs (runningValues (*plugin).at ("tremoloDepth") - 80.0f) < 0.01f; }))
            << "host reads: " << describe (hostValues (*plugin)) << "\nruns:       " << describe (runningValues (*plugin));
        plugin->removeListener (&ears);

        EXPECT_EQ (ears.gestures.load(), 0);
        const auto xml = quorvane::test::pluginStateXml (*plugin, isVst3());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getStringAttribute ("preset"), preset);
        EXPECT_EQ (xml->getStringAttribute ("presetModified"), "0");
        editor.reset();
        plugin->releaseResources();
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ProgramStateOrder,
                          testing::Values (Format { "VST3", QUORVANE_TEST_VST3 }, Format { "LV2", QUORVANE_TEST_LV2 }),
                          [] (const auto& p) { return std::string (p.param.name); });
