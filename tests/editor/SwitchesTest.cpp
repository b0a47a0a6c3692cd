/*
 * Drives the editor's lever switches, IN button and lamp without a running message loop: the tests
 * call the mouse handlers and timer callbacks themselves, then read back parameters, positions and
 * frames. A change made by a lever reaches the processor's parameters first. The IN button, the
 * lamp and the speed knob show it only after the editor's own timer callback, and IN follows POWER
 * only once the processor's mirror has run. The order of these calls is therefore part of each
 * test.
 */
#include "editor/EditorTestSupport.h"

using namespace quorvane::test;

namespace
{
void ticks (ChromeSwitch& s, int n)
{
    for (int i = 0; i < n; ++i)
        s.timerCallback();
}

/** Presses, drags through the offsets and releases; returns the state before the release. */
bool dragBy (ChromeSwitch& s, std::initializer_list<float> dys)
{
    // The press point stays the origin of the whole gesture: each offset is measured from it, not
    // from the previous one, so { 4, 10, 30 } ends 30 units down, not 44.
    const auto start = s.getLocalBounds().getCentre().toFloat();
    s.mouseDown (mouseAt (s, start, start));
    auto last = start;
    for (auto dy : dys)
        s.mouseDrag (mouseAt (s, last = start.translated (0.0f, dy), start));
    // Read before mouseUp because the release can itself toggle: after a drag of 3 the lever is
    // still off here and on one line later.
    const auto beforeRelease = s.getToggleState();
    s.mouseUp (mouseAt (s, last, start));
    return beforeRelease;
}
} // namespace

TEST_F (EditorTest, PowerClickAnimatesOverEightTicksAndTheInGlowFollows)
{
    open();
    auto& power = lever ("masterBypass");
    auto& in = *editor->getInButtons().front();
    ASSERT_EQ (power.getPosition(), -1.0f);
    ASSERT_TRUE (in.getToggleState());

    click (power, power.getLocalBounds().getCentre().toFloat());
    EXPECT_EQ (plain (processor, "masterBypass"), 1.0f);
    // Seven ticks must leave the lever short of its end and the eighth must land on it exactly,
    // which pins the length of the travel from both sides.
    ticks (power, 7);
    EXPECT_LT (power.getPosition(), 1.0f);
    EXPECT_GT (power.currentFrame(), 0);
    ticks (power, 1);
    EXPECT_EQ (power.getPosition(), 1.0f);
    EXPECT_EQ (power.currentFrame(), 24);

    processor.mirrorInAndPower(); // the processor turns IN off
    EXPECT_EQ (plain (processor, "tremoloOn"), 0.0f);
    editor->timerCallback(); // the faceplate's next frame shows it
    EXPECT_FALSE (in.getToggleState());

    click (power, power.getLocalBounds().getCentre().toFloat());
    processor.mirrorInAndPower();
    ticks (power, 8);
    EXPECT_EQ (plain (processor, "masterBypass"), 0.0f);
    EXPECT_EQ (plain (processor, "tremoloOn"), 1.0f);
    EXPECT_EQ (power.currentFrame(), 0);
}

TEST_F (EditorTest, TempoLeverDragsByDirection)
{
    open();
    auto& tempo = lever ("tremoloSync");
    GestureCounter gestures (param (processor, "tremoloSync"));
    // Positive moves go down. The field onWhileHeld is compared with what dragBy returns, endsOn
    // with the parameter after the release; a lever that already stands where the drag points
    // opens no gesture.
    struct Case { const char* name; bool startOn; std::initializer_list<float> moves; bool onWhileHeld; bool endsOn; int gestures; } cases[] {
        // Under 4 units is no drag, so the release counts as a click.
        { "3 down does nothing while held", false, { 3.0f }, false, true, 1 },
        { "4 down sets sync, release does not toggle back", false, { 2.0f, 4.0f }, true, true, 1 },
        { "further down changes nothing", false, { 4.0f, 10.0f, 30.0f }, true, true, 1 },
        { "10 up turns it off, release keeps it off", true, { -10.0f }, false, false, 1 },
        { "down on an on lever changes nothing", true, { 10.0f }, true, true, 0 },
    };
    for (auto& c : cases)
    {
        setPlain (processor, "tremoloSync", c.startOn ? 1.0f : 0.0f);
        editor->timerCallback();
        // Cleared after the setup, so only gestures begun by the drag itself are counted.
        gestures.begins = 0;
        EXPECT_EQ (dragBy (tempo, c.moves), c.onWhileHeld) << c.name;
        EXPECT_EQ (plain (processor, "tremoloSync") >= 0.5f, c.endsOn) << c.name;
        EXPECT_EQ (gestures.begins, c.gestures) << c.name;
    }

    // The speed knob follows the lever within one editor tick.
    setPlain (processor, "tremoloSync", 0.0f);
    // Shows the unsynced state first, so the single tick after the drag has to account for the
    // knob's change.
    editor->timerCallback();
    dragBy (tempo, { 4.0f });
    editor->timerCallback();
    EXPECT_EQ (knob ("tremoloSpeed").getName(), "tremoloNote");
}

TEST_F (EditorTest, LeverHitAreaReachesEighteenUnitsAlongTheSlot)
{
    open();
    auto& power = lever ("masterBypass");
    // The layout gives the slot in the editor's coordinates, while hitTest and the mouse events
    // take the lever's own.
    const auto slot = editor->getLayout().switches[0].slot - power.getBounds().getPosition().toFloat();
    const auto cx = juce::roundToInt (slot.getCentreX());
    EXPECT_TRUE (power.hitTest (cx, juce::roundToInt (slot.getY() - 15.0f)));
    EXPECT_FALSE (power.hitTest (cx, juce::roundToInt (slot.getY() - 19.0f)));
    EXPECT_TRUE (power.hitTest (juce::roundToInt (slot.getX() - 12.0f), juce::roundToInt (slot.getCentreY())));
    EXPECT_FALSE (power.hitTest (juce::roundToInt (slot.getX() - 13.0f), juce::roundToInt (slot.getCentreY())));

    // A release outside the hit area does not toggle.
    const auto outside = juce::Point<float> (slot.getX() - 20.0f, slot.getCentreY());
    // Press and release differ only sideways, by more than the 13 units already missed above, so
    // there is no vertical travel to count as a drag.
    power.mouseDown (mouseAt (power, slot.getCentre(), slot.getCentre()));
    power.mouseUp (mouseAt (power, outside, slot.getCentre()));
    EXPECT_EQ (plain (processor, "masterBypass"), 0.0f);
}

TEST_F (EditorTest, InLampFadesWithBypassAndSnapsToZero)
{
    open();
    auto& in = *editor->getInButtons().front();
    EXPECT_EQ (editor->getLampLevel(), 1.0f);

    setPlain (processor, "masterBypass", 1.0f);
    processor.mirrorInAndPower();

    auto expected = 1.0f;
    // Twelve ticks are the most that stay above the snap: 0.7^12 is about 0.0138, 0.7^13 about
    // 0.0097.
    for (int tick = 1; tick <= 12; ++tick)
    {
        editor->timerCallback();
        EXPECT_FALSE (in.getToggleState()) << "the glow is out from the first tick, as the lamp starts to fade";
        expected *= 0.7f;
        EXPECT_NEAR (editor->getLampLevel(), expected, 1.0e-5) << tick;
        EXPECT_EQ (in.getLamp(), editor->getLampLevel());
    }
    editor->timerCallback(); // 0.7^13 is within 0.01
    EXPECT_EQ (editor->getLampLevel(), 0.0f);

    setPlain (processor, "masterBypass", 0.0f);
    processor.mirrorInAndPower();
    editor->timerCallback();
    EXPECT_TRUE (in.getToggleState());
    // Rising uses the same rate as fading: one tick covers 30% of the way from 0 to 1.
    EXPECT_NEAR (in.getLamp(), 0.3f, 1.0e-6);
}

TEST_F (EditorTest, SerialLegendLetsClicksThrough)
{
    open();
    auto& faceplate = editor->getFaceplate();
    // JUCE returns the component itself only when no child at that point accepts the hit.
    EXPECT_EQ (faceplate.getComponentAt (juce::Point<int> (100, 81)), &faceplate);
}
