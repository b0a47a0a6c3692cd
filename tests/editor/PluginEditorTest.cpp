/*
 * These tests build the plug-in's editor on a processor and compare what the widgets show with
 * what the parameters hold. Most set parameters or stored settings, open the editor, act on it as
 * a user, host or timer would, then read both sides back. Parameter changes reach the widgets
 * through the editor's timerCallback, so tests call it directly for an exact tick or pump the
 * message loop instead. Window sizes depend on stored settings and the display width, which
 * outlive a single editor, so tests that rely on them set or clear them before opening one.
 */
#include "editor/EditorTestSupport.h"
#include "resources/BinaryData.h"

#include <thread>

using namespace quorvane::test;

TEST_F (EditorTest, SyncOnAtOpenAttachesTheSpeedKnobToTheNoteBeforePainting)
{
    // Both values are set before open(), and no tick is run, so the knob must pick its parameter
    // while the editor is being built.
    setPlain (processor, "tremoloSync", 1.0f);
    setPlain (processor, "tremoloNote", 5.0f);
    open();
    auto& speed = knob ("tremoloSpeed");
    EXPECT_EQ (speed.getName(), "tremoloNote");
    // Comparing addresses proves which parameter is attached; the name alone could change while
    // the knob still drove the old one.
    EXPECT_EQ (&speed.getParameter(), &param (processor, "tremoloNote"));
    EXPECT_EQ (speed.getValue(), 5.0);

    // The knob now writes the note, and a double-click returns to the note's default.
    speed.mouseDoubleClick (mouseAt (speed, speed.getLocalCentre(), speed.getLocalCentre()));
    EXPECT_EQ (plain (processor, "tremoloNote"), 2.0f);
    // The speed still holds 4, so the double-click wrote to the note alone.
    EXPECT_EQ (plain (processor, "tremoloSpeed"), 4.0f);
}

TEST_F (EditorTest, AutomationSwapsTheScaleWithinOneTick)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    setPlain (processor, "tremoloSync", 1.0f);
    // Setting the parameter alone does not swap the scale; it stays at 0 until the tick below
    // runs.
    EXPECT_EQ (speed.getActiveScale(), 0);
    editor->timerCallback();
    EXPECT_EQ (speed.getActiveScale(), 1);
    EXPECT_EQ (speed.getValue(), 2.0);

    setPlain (processor, "tremoloSync", 0.0f);
    editor->timerCallback();
    EXPECT_EQ (speed.getName(), "tremoloSpeed");
    EXPECT_EQ (speed.getValue(), 4.0);
}

// A host automates from its audio thread. The faceplate reads what runs on its own tick, so a
// change there shows at the next frame: with nothing posted to wait for, one tick is enough.
TEST_F (EditorTest, AutomationFromAnotherThreadShowsAtTheNextTick)
{
    open();
    auto& depth = knob ("tremoloDepth");
    auto& power = lever ("masterBypass");
    auto& in = *editor->getInButtons().front();
    // The lambda captures its arguments by reference and joins before returning, so they outlive
    // the thread and all four values are written before the next tick. The on parameter is sent as
    // the opposite of bypass, which is the relation that shows() checks for the IN button.
    const auto automate = [this] (float depthValue, bool bypass)
    {
        std::thread host ([&]
        {
            setPlain (processor, "tremoloDepth", depthValue);
            setPlain (processor, "tremoloSync", bypass ? 1.0f : 0.0f);
            setPlain (processor, "masterBypass", bypass ? 1.0f : 0.0f);
            setPlain (processor, "tremoloOn", bypass ? 0.0f : 1.0f);
        });
        host.join();
    };
    const auto shows = [&] (double depthValue, bool bypass)
    {
        return depth.getValue() == depthValue && power.getToggleState() == bypass && in.getToggleState() != bypass
               && lever ("tremoloSync").getToggleState() == bypass
               && knob ("tremoloSpeed").getName() == (bypass ? "tremoloNote" : "tremoloSpeed");
    };

    automate (25.0f, true);
    editor->timerCallback();
    EXPECT_TRUE (shows (25.0, true)) << "one tick, no message delivered";

    // With the editor's own timer on the message loop. The lamp, which covers 0.3 of its way
    // back to full each tick (from 0.7 here), counts the ticks it took.
    automate (75.0f, false);
    ASSERT_TRUE (pumpUntil ([&] { return shows (75.0, false); }));
    // The distance to full starts at 0.3 and shrinks by a factor of 0.7 per tick: 0.79 after one
    // tick, 0.853 after two, about 0.897 after three. The bound is the two-tick level plus a small
    // rounding margin, so a third tick fails.
    EXPECT_LE (editor->getLampLevel(), 1.0f - 0.3f * 0.7f * 0.7f + 1.0e-5f) << "more than two ticks";
}

TEST_F (EditorTest, SwapDuringADragKeepsGesturesBalanced)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    // Both parameters are counted from before the press. If the release ended its gesture on the
    // newly attached note, speed would read one begin and no end, and note the reverse.
    GestureCounter speedGestures (param (processor, "tremoloSpeed"));
    GestureCounter noteGestures (param (processor, "tremoloNote"));
    const auto c = speed.getLocalCentre();

    speed.mouseDown (mouseAt (speed, c, c));
    setPlain (processor, "tremoloSync", 1.0f);
    editor->timerCallback();
    speed.mouseUp (mouseAt (speed, c, c));

    EXPECT_EQ (speedGestures.begins, speedGestures.ends);
    EXPECT_EQ (noteGestures.begins, noteGestures.ends);
}

TEST_F (EditorTest, FirstWindowSize)
{
    // A display of 0 stands for no display, and a stored value of 0 for no setting. Heights follow
    // the 1600 to 774 proportion: 1500 × 774 / 1600 is 725.6, expected as 726, while 1200 gives
    // 580.5, expected as 580.
    struct Case { const char* name; int display; int stored; int width, height; } cases[] {
        { "1440 display", 1440, 0, 1200, 580 },
        { "1920 display", 1920, 0, 1500, 726 },
        { "no display", 0, 0, 1200, 580 },
        { "stored 150", 1440, 150, 1800, 871 },
        { "stored 110 is not a choice", 1440, 110, 1200, 580 },
    };
    for (auto& c : cases)
    {
        quorvane::window::overrideDisplayWidth (c.display);
        // The setting persists between passes, so each case either overwrites or removes it before
        // open() picks the size.
        if (c.stored != 0)
            quorvane::window::settings().setValue ("windowSize", c.stored);
        else
            quorvane::window::settings().removeValue ("windowSize");
        open();
        EXPECT_EQ (editor->getWidth(), c.width) << c.name;
        EXPECT_EQ (editor->getHeight(), c.height) << c.name;
        // Percentages are relative to a width of 1200, so 1500 gives 125 and 1800 gives 150.
        EXPECT_EQ (editor->getPresetBar().sizePercent, c.width * 100 / 1200) << c.name;
    }
}

TEST_F (EditorTest, ChosenSizeIsStoredForTheNextEditor)
{
    open();
    editor->getPresetBar().onSize (150);
    EXPECT_EQ (editor->getWidth(), 1800);
    EXPECT_EQ (editor->getHeight(), 871);

    const auto file = quorvane::window::settings().getFile();
    EXPECT_TRUE (file.isAChildOf (juce::File::getSpecialLocation (juce::File::userHomeDirectory)));
    // Parsing the file itself shows that the choice has already reached the disk, not just the
    // settings object in memory.
    EXPECT_EQ (juce::XmlDocument::parse (file)->getChildByAttribute ("name", "windowSize")->getStringAttribute ("val"), "150");

    editor.reset();
    // With nothing stored, a 1440 display gives a 1200 window, so reading 1800 below can only come
    // from the stored choice.
    quorvane::window::overrideDisplayWidth (1440);
    open();
    EXPECT_EQ (editor->getWidth(), 1800);

    // Dragging the corner changes nothing stored.
    editor->setSize (1000, 484);
    EXPECT_EQ (quorvane::window::settings().getIntValue ("windowSize"), 150);
}

TEST_F (EditorTest, AStandaloneWindowGrownPastTheDisplaysEdgeMovesBackOnlyAsFarAsNeeded)
{
    // JUCE gives this type to the next processor constructed, so it is set just before and put
    // back straight after; otherwise later processors would count as standalone too.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
    QuorvaneEffectsAudioProcessor standalone;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    ASSERT_NE (display, nullptr);
    const auto area = display->userArea;
    ASSERT_GE (area.getWidth(), 1600) << "the test display is too small for the 125 % window";

    struct Case
    {
        const char* name;
        bool isStandalone;
        juce::Point<int> at; // the window's top-left corner at 125 %
        bool toRightEdge, toBottomEdge;
    };
    // Growing from 125 to 150 % adds 300 × 145 pixels.
    const auto right = area.getRight() - 1600, bottom = area.getBottom() - 800;
    // At 125 % the editor is 1500 × 726. Starting 1600 from the right edge leaves about 100 pixels
    // where 300 are needed, and 800 from the bottom leaves about 74 where 145 are needed. The last
    // case repeats the position of the one before it under the other processor, and there the
    // window must stay put.
    const Case cases[] {
        { "room to grow", true, area.getPosition() + juce::Point<int> (20, 20), false, false },
        { "past the right edge", true, { right, area.getY() + 20 }, true, false },
        { "past the bottom edge", true, { area.getX() + 20, bottom }, false, true },
        { "past both", true, { right, bottom }, true, true },
        { "a host's window", false, { right, bottom }, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each pass ends by choosing 150 %, which is stored, so without this the next editor would
        // open at 1800 and not 1500.
        quorvane::window::settings().removeValue ("windowSize");
        QuorvaneEffectsAudioProcessorEditor ed (c.isStandalone ? standalone : processor);
        ASSERT_EQ (ed.getWidth(), 1500);

        // A window that follows its content's size, as the Standalone's does.
        juce::ResizableWindow window ("Standalone", false);
        window.setContentNonOwned (&ed, true);
        window.setTopLeftPosition (c.at);
        window.addToDesktop (0);
        window.setVisible (true);

        ed.getPresetBar().onSize (150);
        const auto bounds = window.getScreenBounds();
        EXPECT_EQ (ed.getWidth(), 1800);
        // The expected edge uses the window's own measured width, so any frame around the content
        // is allowed for. An axis that had room must keep its starting coordinate exactly.
        EXPECT_EQ (bounds.getX(), c.toRightEdge ? area.getRight() - bounds.getWidth() : c.at.x);
        EXPECT_EQ (bounds.getY(), c.toBottomEdge ? area.getBottom() - bounds.getHeight() : c.at.y);
        // The window does not own the editor, so it lets go of it while both still exist.
        window.clearContentComponent();
    }
}

TEST_F (EditorTest, ResizeLimitsKeepTheProportion)
{
    open();
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // The range runs from 1000 to 2400 wide, and 1000 × 774 / 1600 is 483.75, hence the 484.
    EXPECT_EQ (constrainer->getMinimumWidth(), 1000);
    EXPECT_EQ (constrainer->getMinimumHeight(), 484);
    EXPECT_EQ (constrainer->getMaximumWidth(), 2400);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1161);
    EXPECT_NEAR (constrainer->getFixedAspectRatio(), 1600.0 / 774.0, 1.0e-6);

    // Faceplate and strip scale together.
    editor->setSize (2400, 1161);
    const auto t = editor->getFaceplate().getTransform();
    // The faceplate's own width is 1600 units, so 2400 pixels scale it by 1.5, and 1161 / 774
    // gives the same factor vertically.
    EXPECT_NEAR (t.mat00, 1.5f, 1.0e-6);
    EXPECT_NEAR (t.mat11, 1161.0f / 774.0f, 1.0e-6);
    EXPECT_EQ (editor->getPresetBar().getTransform(), t);
}

TEST_F (EditorTest, LayoutEntryWithoutAParameterGetsNoWidget)
{
    // One knob entry and one lever entry are renamed in a copy of the embedded layout to ids that
    // match no parameter. The lever's pattern includes the key, so another mention of the same id
    // is left alone.
    auto json = juce::String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize);
    json = json.replaceFirstOccurrenceOf ("\"tremoloDepth\"", "\"tremoloMissing\"")
               .replaceFirstOccurrenceOf ("\"param\": \"masterBypass\"", "\"param\": \"powerMissing\"");
    editor = std::make_unique<QuorvaneEffectsAudioProcessorEditor> (processor, json);

    EXPECT_EQ (editor->getKnobs().size(), 7u);
    EXPECT_EQ (editor->findKnob ("tremoloMissing"), nullptr);
    EXPECT_NE (editor->findKnob ("outputGain"), nullptr);
    // This is an ASSERT because front() on an empty list would be undefined.
    ASSERT_EQ (editor->getSwitches().size(), 1u);
    EXPECT_EQ (editor->getSwitches().front()->getTitle(), "tremoloSync");

    // The rest still drives its parameters.
    knob ("outputGain").keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_GT (plain (processor, "outputGain"), 0.0f);
}

TEST_F (EditorTest, OpenCloseManyTimesWithSeveralInstances)
{
    QuorvaneEffectsAudioProcessor second;
    for (int i = 0; i < 5; ++i)
    {
        // The caller owns the editor that createEditorIfNeeded returns, so the unique_ptr decides
        // when it closes.
        std::unique_ptr<juce::AudioProcessorEditor> a (processor.createEditorIfNeeded());
        std::unique_ptr<juce::AudioProcessorEditor> b (second.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<QuorvaneEffectsAudioProcessorEditor*> (a.get()), nullptr);
        // Close while a lever is mid-throw: the value set stands, and IN follows it.
        const auto bypass = i % 2 == 0 ? 1.0f : 0.0f;
        // Bypass alternates 1, 0, 1, 0, 1, so each pass is a real change from the one before.
        setPlain (processor, "masterBypass", bypass);
        pumpMessages (10);
        b.reset();
        a.reset();
        // The on parameter may follow only after the editor has gone, so this waits for it; bypass
        // is then read to show that closing did not undo it.
        EXPECT_TRUE (pumpUntil ([&] { return plain (processor, "tremoloOn") == 1.0f - bypass; })) << i;
        EXPECT_EQ (plain (processor, "masterBypass"), bypass) << i;
    }
    EXPECT_TRUE (pumpPosted()) << "waited for what closing the editors set off";
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (second.getActiveEditor(), nullptr);
    // The first processor ends the loop with bypass at 1 and on at 0, so a change leaking across
    // instances would show in these two values.
    EXPECT_EQ (plain (second, "masterBypass"), 0.0f) << "the other instance was never touched";
    EXPECT_EQ (plain (second, "tremoloOn"), 1.0f);
}
