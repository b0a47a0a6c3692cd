/*
 * Drives the editor's knobs by calling their mouse, wheel, key and focus handlers directly with
 * made-up events, then compares the processor's parameters with what the knob shows. Input goes
 * from a handler through the knob to the parameter, and the checks read it back with plain() or
 * from the knob's pointer and lit label. The fixture holds one processor and one editor, and
 * open() has to run before knob(), which searches that editor. Expected numbers start from the
 * parameter defaults unless a test sets a value first: speed 4 on a range of 8, depth 60.
 */
#include "editor/EditorTestSupport.h"

using namespace quorvane::test;

namespace
{
// Passing modifiers replaces the helpers' default argument, so the left button has to be named
// again beside Shift.
constexpr auto shift = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier;

// The points are absolute positions in the knob's coordinates, not increments, and each event
// carries the same press point. The release happens at the last point, or at the press point if
// the list is empty.
void drag (FaceplateKnob& k, juce::Point<float> from, std::initializer_list<juce::Point<float>> through,
           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    k.mouseDown (mouseAt (k, from, from, mods));
    auto last = from;
    for (auto p : through)
        k.mouseDrag (mouseAt (k, last = p, from, mods));
    k.mouseUp (mouseAt (k, last, from, mods));
}

// The event sits at the knob's centre with no button held; only deltaY and the reversed flag vary.
void wheel (FaceplateKnob& k, float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails details { 0.0f, deltaY, reversed, false, false };
    const auto c = k.getLocalCentre();
    k.mouseWheelMove (mouseAt (k, c, c, {}), details);
}

// Maps scale position 0..1 onto a 270 degree sweep centred on straight up: 0 gives -135, 0.5 gives
// 0 and 1 gives 135.
float pointerDegrees (const FaceplateKnob& k) { return (float) k.scalePosition() * 270.0f - 135.0f; }
} // namespace

TEST_F (EditorTest, ReversedSpeedKnobPointsAndGlowsAtBothEnds)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    struct Case { float value; float degrees; size_t litLabel; } cases[] {
        { 0.0f, 135.0f, 8 },  // ".5" at the right end
        { 8.0f, -135.0f, 0 }, // "12" at the left end
        { 4.0f, 0.0f, 4 },    // "4" straight up
    };
    for (auto c : cases)
    {
        setPlain (processor, "tremoloSpeed", c.value);
        // Runs the editor's tick by hand, since no message loop turns between setting the value
        // and reading the pointer.
        editor->timerCallback();
        EXPECT_NEAR (pointerDegrees (speed), c.degrees, 1.0e-3) << c.value;
        EXPECT_EQ (speed.litLabel(), c.litLabel) << c.value;
    }
}

TEST_F (EditorTest, DraggingUpLowersTheReversedSpeedInOneGesture)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    GestureCounter gestures (param (processor, "tremoloSpeed"));
    const auto c = speed.getLocalCentre();
    const auto before = pointerDegrees (speed);

    drag (speed, c, { c.translated (0, -11), c.translated (0, -22) });

    // 22 units up is a tenth of the 220 unit sweep, so the speed falls by 0.1 * 8 = 0.8, from 4.0
    // to 3.2.
    EXPECT_NEAR (plain (processor, "tremoloSpeed"), 4.0f - 0.1f * 8.0f, 1.0e-4);
    EXPECT_GT (pointerDegrees (speed), before); // clockwise
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (EditorTest, DragSweepsAndClampsAtEveryStep)
{
    open();
    auto& depth = knob ("tremoloDepth");
    const auto c = depth.getLocalCentre();
    // Moves are offsets from the press point. In the last case the value stops at 100 at 400 up,
    // and coming back 22 units takes off 22 / 220 = 10 %, giving 90. Clamping only on release
    // would leave it at 100, because 378 is still past the end.
    struct Case { const char* name; juce::ModifierKeys mods; std::vector<juce::Point<float>> moves; float expected; } cases[] {
        { "220 up sweeps the range", juce::ModifierKeys::leftButtonModifier, { { 0, -110 }, { 0, -220 } }, 100.0f },
        { "220 right sweeps the range", juce::ModifierKeys::leftButtonModifier, { { 220, 0 } }, 100.0f },
        { "shift: 220 is a fifth", shift, { { 0, -220 } }, 20.0f },
        { "shift: 1100 sweeps", shift, { { 0, -550 }, { 0, -1100 } }, 100.0f },
        { "back at once after overshooting", juce::ModifierKeys::leftButtonModifier, { { 0, -400 }, { 0, -378 } }, 90.0f },
    };
    for (auto& t : cases)
    {
        // Starts each case from the bottom, so the expected value is the distance swept and
        // nothing carries over from the case before.
        setPlain (processor, "tremoloDepth", 0.0f);
        depth.mouseDown (mouseAt (depth, c, c, t.mods));
        for (auto m : t.moves)
            depth.mouseDrag (mouseAt (depth, c + m, c, t.mods));
        depth.mouseUp (mouseAt (depth, c + t.moves.back(), c, t.mods));
        EXPECT_NEAR (plain (processor, "tremoloDepth"), t.expected, 0.51f) << t.name;
    }
}

TEST_F (EditorTest, ClickingAPrintedValueJumpsThereInOneGesture)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    // The default is already 4 Hz, so the speed is moved away first; otherwise a click that did
    // nothing would pass. The counter is attached afterwards and sees only the click.
    setPlain (processor, "tremoloSpeed", 0.0f);
    auto& parameter = param (processor, "tremoloSpeed");
    GestureCounter gestures (parameter);

    const auto four = speed.activeLabels()[4];
    click (speed, local (speed, four.getCentre()));

    EXPECT_EQ (parameter.getCurrentValueAsText(), "4.00 Hz");
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
}

TEST_F (EditorTest, LabelsReachEightUnitsBeyondTheirBox)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    const auto twelve = speed.activeLabels()[0];
    // Gives a point d layout units left of the "12" box, level with its middle. The reach is
    // inclusive: 8.0 still finds the label, 8.5 does not.
    const auto outside = [&] (float d) { return juce::Point<float> (twelve.getX() - d, twelve.getCentreY()); };

    EXPECT_EQ (speed.findLabel (outside (8.0f)), std::optional<size_t> (0));
    EXPECT_FALSE (speed.findLabel (outside (8.5f)).has_value());

    // The knob lets clicks through where it finds neither its grab area nor a label.
    const auto far = local (speed, outside (12.0f)).toInt();
    EXPECT_FALSE (speed.hitTest (far.x, far.y));
    const auto near = local (speed, twelve.getCentre()).toInt();
    EXPECT_TRUE (speed.hitTest (near.x, near.y));
}

TEST_F (EditorTest, SyncShowsTheNoteScale)
{
    // Set before the editor opens, so this also covers a knob that starts out on the note scale.
    // It is still looked up as "tremoloSpeed", although its name is then "tremoloNote".
    setPlain (processor, "tremoloSync", 1.0f);
    open();
    auto& speed = knob ("tremoloSpeed");
    ASSERT_EQ (speed.getActiveScale(), 1);
    EXPECT_EQ (speed.getName(), "tremoloNote");
    EXPECT_EQ (speed.litLabel(), std::optional<size_t> (2)); // "1/8", the default note

    click (speed, local (speed, speed.activeLabels()[5].getCentre())); // "1/4"
    EXPECT_EQ (plain (processor, "tremoloNote"), 5.0f);
    EXPECT_EQ (speed.litLabel(), std::optional<size_t> (5));

    EXPECT_TRUE (speed.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_EQ (plain (processor, "tremoloNote"), 6.0f);
    // The click and the key moved only the note; the free speed keeps its default.
    EXPECT_EQ (plain (processor, "tremoloSpeed"), 4.0f);
}

TEST_F (EditorTest, ArrowKeysWorkOnTheValue)
{
    open();
    auto& speed = knob ("tremoloSpeed");
    GestureCounter gestures (param (processor, "tremoloSpeed"));
    EXPECT_TRUE (speed.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    // Up raises the value even on this reversed scale, unlike an upward drag. One press is 2 % of
    // the range, 0.02 * 8 = 0.16, and Shift makes it a fifth of that, 0.032.
    EXPECT_NEAR (plain (processor, "tremoloSpeed"), 4.16f, 1.0e-4);
    EXPECT_TRUE (speed.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_NEAR (plain (processor, "tremoloSpeed"), 4.16f - 0.032f, 1.0e-4);
    // Two key presses make two complete gestures, not one merged one.
    EXPECT_EQ (gestures.begins, 2);
    EXPECT_EQ (gestures.ends, 2);
    EXPECT_NEAR (speed.getValue(), 4.128, 1.0e-4); // the attachment brings it back to the knob
}

TEST_F (EditorTest, WheelStepsOnTheDisplayPosition)
{
    open();
    auto& depth = knob ("tremoloDepth");
    wheel (depth, 0.05f);
    // A delta of 0.05 moves the display position by 3 %, so depth goes from 60 to 63. The next
    // step has both its sign and the reversed flag flipped, which cancel out, so it adds 3 more.
    EXPECT_NEAR (plain (processor, "tremoloDepth"), 63.0f, 1.0e-4);
    wheel (depth, -0.05f, true); // a reversed wheel turns the same way
    EXPECT_NEAR (plain (processor, "tremoloDepth"), 66.0f, 1.0e-4);

    // Wheel up turns the reversed speed knob clockwise too, lowering the speed.
    auto& speed = knob ("tremoloSpeed");
    wheel (speed, 0.05f);
    EXPECT_NEAR (plain (processor, "tremoloSpeed"), 4.0f - 0.03f * 8.0f, 1.0e-4);
}

TEST_F (EditorTest, SmallWheelStepsSnapBackOnTheNoteKnob)
{
    setPlain (processor, "tremoloSync", 1.0f);
    open();
    auto& notes = knob ("tremoloSpeed");
    for (int i = 0; i < 20; ++i)
        wheel (notes, 0.05f);
    // Each small step falls short of the next note and snaps back to "1/8". Twenty in a row prove
    // that the remainders are not added up.
    EXPECT_EQ (plain (processor, "tremoloNote"), 2.0f);

    wheel (notes, 0.5f); // a big step does move
    EXPECT_GT (plain (processor, "tremoloNote"), 2.0f);
}

TEST_F (EditorTest, DoubleClickAndAltClickReturnToTheDefault)
{
    open();
    auto& depth = knob ("tremoloDepth");
    const auto c = depth.getLocalCentre();

    // Moved off the default of 60 so that the return is visible; repeated below because the
    // double-click has already restored it.
    setPlain (processor, "tremoloDepth", 10.0f);
    depth.mouseDoubleClick (mouseAt (depth, c, c));
    EXPECT_EQ (plain (processor, "tremoloDepth"), 60.0f);

    setPlain (processor, "tremoloDepth", 10.0f);
    click (depth, c, juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    EXPECT_EQ (plain (processor, "tremoloDepth"), 60.0f);
}

TEST_F (EditorTest, FocusRingOnlyFromTheTabKey)
{
    // No window manager under the test display, so the focus causes are handed over directly.
    open();
    auto& speed = knob ("tremoloSpeed");
    struct Case { juce::Component::FocusChangeType cause; bool ring; } cases[] {
        { juce::Component::focusChangedByTabKey, true },
        { juce::Component::focusChangedByMouseClick, false },
        { juce::Component::focusChangedDirectly, false },
    };
    for (auto c : cases)
    {
        speed.focusGained (c.cause);
        EXPECT_EQ (speed.isShowingFocusRing(), c.ring) << (int) c.cause;
        // Takes the focus away before the next case, so a ring left from the Tab case cannot show
        // up in the mouse case.
        speed.focusLost (juce::Component::focusChangedByMouseClick);
        EXPECT_FALSE (speed.isShowingFocusRing());
    }
}
