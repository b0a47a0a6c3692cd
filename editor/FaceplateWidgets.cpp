/*
 * Draws and runs the faceplate's controls with JUCE: a rotary knob with printed scales, an
 * animated lever switch, a lamp-lit push button and a printed text. Each control takes a layout
 * entry in face units, sizes itself to an integer rectangle around it and keeps its geometry
 * relative to that corner. The knob converts between three scales: the parameter's 0 to 1 value,
 * the slider's plain value and the display position, which is mirrored for reversed scales. Mouse
 * and wheel input goes through the slider, which is first brought up to date from the parameter;
 * arrow keys write the parameter first and then refresh the slider. Painting derives the cap angle
 * and the lit label from the same display position.
 */
#include "editor/FaceplateWidgets.h"

#include "common/Compat.h"
#include "resources/BinaryData.h"

#include <cmath>

// Builds the font from bytes embedded in the binary, so the face doesn't depend on which fonts the
// system has installed.
juce::Typeface::Ptr makeFaceplateTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::ArchivoNarrowBold_ttf,
                                                    (size_t) BinaryData::ArchivoNarrowBold_ttfSize);
}

//==============================================================================
FaceplateLookAndFeel::FaceplateLookAndFeel (juce::Typeface::Ptr faceplateTypeface)
    : typeface (std::move (faceplateTypeface))
{
    setColour (juce::BubbleComponent::backgroundColourId, juce::Colour (popupBackground).withAlpha ((juce::uint8) 0xF0));
    setColour (juce::BubbleComponent::outlineColourId, juce::Colour (legendColour));
    setColour (juce::TooltipWindow::textColourId, juce::Colour (selectedLegendColour));
}

juce::Font FaceplateLookAndFeel::getSliderPopupFont (juce::Slider&)
{
    // A null typeface falls back to JUCE's default font, at the same height of 15.
    return (typeface != nullptr ? juce::Font (typeface) : juce::Font()).withHeight (15.0f);
}

int FaceplateLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above;
}

//==============================================================================
namespace
{
// Gives 0 inside the rectangle, the straight gap beside an edge and the diagonal gap past a
// corner. For x 10 to 20, y 0 to 10 and the point (23, 14), dx is 3, dy is 4 and the result is 5.
float distanceToRect (juce::Point<float> p, juce::Rectangle<float> r)
{
    const auto dx = juce::jmax (r.getX() - p.x, 0.0f, p.x - r.getRight());
    const auto dy = juce::jmax (r.getY() - p.y, 0.0f, p.y - r.getBottom());
    return std::hypot (dx, dy);
}

/** The knob's area: its grab square, its legends and the alternate patches it paints. */
juce::Rectangle<int> knobBounds (const FaceplateLayout::Knob& entry)
{
    // Stays empty until a rectangle with a positive size arrives, which lets the return line tell
    // "nothing to cover" from a real area.
    std::optional<juce::Rectangle<float>> area;
    const auto add = [&area] (juce::Rectangle<float> r)
    {
        if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
            return;
        area = area.has_value() ? area->getUnion (r) : r;
    };

    // Half of this side is 1.5 × hitRadius, just more than the 1.45 × hitRadius that hitTest
    // accepts. With a hitRadius of 40 the square reaches 60 units from the centre and the grab
    // circle 58. Keep this factor above twice the one in hitTest, or the circle is cut off by the
    // component's bounds.
    const auto side = 3.0f * entry.hitRadius;
    add (juce::Rectangle<float> (side, side).withCentre (entry.centre));
    // The margin of 9 must exceed the 8 units of slack in findLabel, because JUCE asks hitTest
    // only about points inside the bounds. It also holds the 2 unit margin paint adds round the
    // lit label.
    for (auto& label : entry.labels)
        add (label.expanded (9.0f));
    // Every alternate counts, selected or not: setScale changes the scale without computing the
    // bounds again.
    for (auto& alt : entry.alternates)
    {
        if (! alt.has_value())
            continue;
        for (auto& label : alt->labels)
            add (label.expanded (9.0f));
        // drawRegion rounds a patch outwards to whole picture pixels; one unit of margin holds
        // that rounding as long as assetScale is at least 1.
        for (auto& patch : alt->patches)
            add (patch.expanded (1.0f));
    }
    return area.has_value() ? area->getSmallestIntegerContainer() : juce::Rectangle<int> (juce::roundToInt (entry.centre.x), juce::roundToInt (entry.centre.y), 0, 0);
}
} // namespace

// The parameter is kept as a pointer because setScale can point the knob at another one later. It
// must outlive its use here.
FaceplateKnob::FaceplateKnob (const FaceplateLayout::Knob& entryToUse, juce::RangedAudioParameter& parameterToUse,
                              juce::Image cap, juce::Image light, juce::Image lit,
                              float assetScaleToUse, juce::Component* popupParent)
    : juce::Slider (RotaryHorizontalVerticalDrag, NoTextBox),
      entry (entryToUse),
      parameter (&parameterToUse),
      capImage (std::move (cap)),
      lightImage (std::move (light)),
      litImage (std::move (lit)),
      assetScale (assetScaleToUse)
{
    setName (entry.param);
    setMouseDragSensitivity ((int) dragUnitsPerSweep);
    setTitle (parameter->getName (64));
    setWantsKeyboardFocus (true);

    // The bounds are whole pixels while the layout has fractions. Subtracting origin turns layout
    // units into local ones and adding it turns mouse points back, so the fraction survives in
    // localCentre.
    const auto bounds = knobBounds (entry);
    setBounds (bounds);
    origin = bounds.getPosition().toFloat();
    localCentre = entry.centre - origin;

    // The value bubble shows both while dragging and on hover, where it goes away after 1500 ms.
    setPopupDisplayEnabled (true, true, popupParent, 1500);
    // The slider works in plain values, so the normalised default is converted first. The modifier
    // makes an Alt-click that reaches the slider reset the knob just as a double-click does.
    setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()), juce::ModifierKeys::altModifier);
}

FaceplateKnob::~FaceplateKnob() = default;

// Slots count from 1, the array from 0. A slot outside 1 to 4 is ignored and its images are
// dropped.
void FaceplateKnob::setAlternateImages (int slot, juce::Image legend, juce::Image lit)
{
    if (slot >= 1 && slot <= 4)
        altImages[(size_t) slot - 1] = { std::move (legend), std::move (lit) };
}

// Switches the printed scale and the driven parameter together. Only these two change here; the
// slider's range and value are left as they are.
void FaceplateKnob::setScale (int index, juce::RangedAudioParameter& newParameter)
{
    // An index without a matching alternate falls back to 0, the main scale. The other methods
    // rely on this: whenever activeScale is above 0 they dereference that alternate without
    // checking it again.
    activeScale = (index >= 1 && index <= 4 && entry.alternates[(size_t) index - 1].has_value()) ? index : 0;
    parameter = &newParameter;
    setName (newParameter.paramID);
    setTitle (newParameter.getName (64)); // screen readers name what the knob drives now
    // A negative value means that no wheel position is held, so the next wheel move starts from
    // the new scale's own position.
    wheelPosition = -1.0;
    repaint();
}

const std::vector<juce::Rectangle<float>>& FaceplateKnob::activeLabels() const
{
    if (activeScale > 0)
        return entry.alternates[(size_t) activeScale - 1]->labels;
    return entry.labels;
}

bool FaceplateKnob::activeReversed() const
{
    if (activeScale > 0)
        return entry.alternates[(size_t) activeScale - 1]->reversed;
    return entry.reversed;
}

// Null on the main scale, for which the knob paints no legend of its own; only alternates have
// patches to draw. The lit picture, by contrast, exists for both.
const juce::Image* FaceplateKnob::activeLegendImage() const
{
    return activeScale > 0 ? &altImages[(size_t) activeScale - 1].first : nullptr;
}

const juce::Image* FaceplateKnob::activeLitImage() const
{
    return activeScale > 0 ? &altImages[(size_t) activeScale - 1].second : &litImage;
}

// Position along the drawn sweep, 0 at its anticlockwise end. A value a quarter of the way up
// gives 0.25, or 0.75 on a reversed scale. An empty range counts as proportion 0, which avoids
// dividing by its zero length.
double FaceplateKnob::scalePosition() const
{
    const auto p = getMaximum() > getMinimum() ? juce::jlimit (0.0, 1.0, const_cast<FaceplateKnob*> (this)->valueToProportionOfLength (getValue())) : 0.0;
    return activeReversed() ? 1.0 - p : p;
}

// Reads a label's place on the sweep from where it is printed. The angle runs clockwise from
// straight up, hence the swapped atan2 arguments, and -135° to 135° maps to 0 to 1. A label
// directly right of the centre is at 90° and gives 225 / 270 ≈ 0.83; labels in the gap at the
// bottom are held to the nearer end.
float FaceplateKnob::labelProportion (juce::Rectangle<float> label) const
{
    const auto v = label.getCentre() - entry.centre;
    const auto theta = juce::radiansToDegrees (std::atan2 (v.x, -v.y));
    return juce::jlimit (0.0f, 1.0f, (theta + 135.0f) / 270.0f);
}

// Takes a point in layout units, so callers add origin to local mouse points.
std::optional<size_t> FaceplateKnob::findLabel (juce::Point<float> p) const
{
    std::optional<size_t> best;
    auto bestScore = 0.0f;
    const auto& labels = activeLabels();
    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto d = distanceToRect (p, labels[i]);
        if (d > 8.0f)
            continue;
        // Edge distance decides; the small centre term settles points that lie inside two labels.
        // With centres 3 and 5 units away, the scores are 0.03 and 0.05 and the first wins. On an
        // exact tie the earlier label stays.
        const auto score = d + 0.01f * p.getDistanceFrom (labels[i].getCentre());
        if (! best.has_value() || score < bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

// Picks the label whose printed angle is closest to the cap's. Both sides of the comparison are
// display positions, so reversed scales need no special case. Equal distances keep the earlier
// label.
std::optional<size_t> FaceplateKnob::litLabel() const
{
    const auto& labels = activeLabels();
    if (labels.empty())
        return {};
    const auto s = scalePosition();
    size_t best = 0;
    for (size_t i = 1; i < labels.size(); ++i)
        if (std::abs (labelProportion (labels[i]) - s) < std::abs (labelProportion (labels[best]) - s))
            best = i;
    return best;
}

// Accepts the grab circle and the printed values only. The empty corners of the bounds let clicks
// through to whatever lies beneath.
bool FaceplateKnob::hitTest (int x, int y)
{
    const auto local = juce::Point<float> ((float) x, (float) y);
    return local.getDistanceFrom (localCentre) <= 1.45f * entry.hitRadius || findLabel (local + origin).has_value();
}

void FaceplateKnob::mouseMove (const juce::MouseEvent& e)
{
    setMouseCursor (findLabel (e.position + origin).has_value() ? juce::MouseCursor::PointingHandCursor
                                                                : juce::MouseCursor::NormalCursor);
    juce::Slider::mouseMove (e);
}

// Brings the slider to the parameter's present value before user input is applied to it, so a
// change starts from the real value even if the slider lagged behind. The synchronous notification
// means listeners have run when this returns.
void FaceplateKnob::showParameterValue()
{
    setValue (parameter->convertFrom0to1 (parameter->getValue()), juce::sendNotificationSync);
}

void FaceplateKnob::mouseDown (const juce::MouseEvent& e)
{
    showParameterValue();
    labelClickHandled = false;

    // A jump needs at least two labels, as one alone marks no choice between values. Right-clicks
    // and clicks on a disabled knob go on to the slider's own handling.
    const auto label = findLabel (e.position + origin);
    if (label.has_value() && isEnabled() && ! e.mods.isPopupMenu() && activeLabels().size() > 1)
    {
        // A click on a printed value jumps there in one gesture, without starting a drag.
        labelClickHandled = true;
        // The label's angle is a display position, while the slider wants its own proportion. On a
        // reversed scale a label at 0.75 therefore sets 0.25.
        auto q = (double) labelProportion (activeLabels()[*label]);
        if (activeReversed())
            q = 1.0 - q;
        parameter->beginChangeGesture();
        setValue (proportionOfLengthToValue (q), juce::sendNotificationSync);
        parameter->endChangeGesture();
        return;
    }

    // Holds the drag's exact proportion apart from the slider's value. If the slider snaps to
    // steps, movements too small for one step still add up here instead of being lost. It must be
    // read after showParameterValue.
    dragPosition = getMaximum() > getMinimum() ? valueToProportionOfLength (getValue()) : 0.0;
    lastDragPoint = e.position;
    juce::Slider::mouseDown (e);
}

void FaceplateKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (labelClickHandled || ! isEnabled() || e.mods.isPopupMenu())
        return;

    // Right and up both count as more; y grows downwards, so its difference is taken the other way
    // round. Measuring from the last point rather than the press means pressing Shift in mid-drag
    // changes only the speed from there on, without a jump.
    auto delta = (double) ((e.position.x - lastDragPoint.x) + (lastDragPoint.y - e.position.y));
    lastDragPoint = e.position;
    // Keeps the cap turning clockwise for a drag to the right or up, although the value then
    // falls.
    if (activeReversed())
        delta = -delta;

    // Limited at every step, so after overshooting an end the knob turns back with the mouse.
    const auto unitsPerSweep = e.mods.isShiftDown() ? fineDragUnitsPerSweep : dragUnitsPerSweep;
    dragPosition = juce::jlimit (0.0, 1.0, dragPosition + delta / unitsPerSweep);
    setValue (proportionOfLengthToValue (dragPosition), juce::sendNotificationSync);
}

void FaceplateKnob::mouseUp (const juce::MouseEvent& e)
{
    // A label click returned before Slider::mouseDown ran, so its release is kept from the slider
    // too; the base class sees presses and releases in pairs.
    if (! labelClickHandled)
        juce::Slider::mouseUp (e);
    labelClickHandled = false;
}

void FaceplateKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    showParameterValue();
    if (isEnabled())
        juce::Slider::mouseDoubleClick (e);
}

void FaceplateKnob::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (! isEnabled())
    {
        // The base class passes a disabled slider's wheel events on to the parent, so a
        // surrounding view can still scroll.
        juce::Slider::mouseWheelMove (e, wheel);
        return;
    }
    showParameterValue();

    // The axis that moved more wins, and horizontal movement counts with its sign turned.
    auto d = (double) (std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY);
    if (wheel.isReversed)
        d = -d;

    // The wheel works on the display position; small steps that the value snaps away from
    // must not pile up, so a position that has drifted from the knob's is taken afresh.
    const auto s = scalePosition();
    // From 0.5, a deltaY of 0.02 leads to 0.512. If the value snaps back to 0.5, the gap of 0.012
    // is kept and the next step reaches 0.524; that gap of 0.024 is over the limit, so the step
    // after it starts from 0.5 again.
    if (wheelPosition < 0.0 || std::abs (wheelPosition - s) > 0.02)
        wheelPosition = s;
    wheelPosition = juce::jlimit (0.0, 1.0, wheelPosition + 0.6 * d);

    const auto p = activeReversed() ? 1.0 - wheelPosition : wheelPosition;
    // Every wheel event is a complete gesture, since a wheel has no release that could close a
    // longer one.
    parameter->beginChangeGesture();
    setValue (proportionOfLengthToValue (p), juce::sendNotificationSync);
    parameter->endChangeGesture();
}

// Arrow keys step the parameter's normalised value and not the display position: up and right
// raise the value on a reversed scale too, where the cap then turns anticlockwise.
bool FaceplateKnob::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto up = code == juce::KeyPress::upKey || code == juce::KeyPress::rightKey;
    const auto down = code == juce::KeyPress::downKey || code == juce::KeyPress::leftKey;
    if (! up && ! down)
        return juce::Slider::keyPressed (key);

    // A parameter with 2 to 63 steps moves by exactly one, so 5 steps give 0.25, and Shift has no
    // effect. Others move by 0.02, or 0.004 with Shift. The lower limit also keeps n - 1 from
    // being zero.
    const auto n = parameter->getNumSteps();
    const auto step = (n >= 2 && n <= 63) ? 1.0f / (float) (n - 1)
                                          : (key.getModifiers().isShiftDown() ? 0.004f : 0.02f);
    const auto value = juce::jlimit (0.0f, 1.0f, parameter->getValue() + (up ? step : -step));

    parameter->beginChangeGesture();
    parameter->setValue (value);
    // setValue alone changes the parameter silently; this call tells the host and the other
    // listeners.
    parameter->sendValueChangedMessageToListeners (value);
    showParameterValue(); // at once, and told to screen readers
    parameter->endChangeGesture();
    return true;
}

void FaceplateKnob::focusGained (FocusChangeType cause)
{
    focusRing.gained (*this, cause);
}

void FaceplateKnob::focusLost (FocusChangeType cause)
{
    focusRing.lost (*this, cause);
}

namespace
{
/** The knob as a slider for screen readers. Values are plain, like the slider's; a value set
    from here is one host gesture, as a drag is. */
class KnobAccessibilityHandler : public juce::AccessibilityHandler
{
public:
    explicit KnobAccessibilityHandler (FaceplateKnob& knobToWrap)
        : juce::AccessibilityHandler (knobToWrap, juce::AccessibilityRole::slider, juce::AccessibilityActions(),
                                      { std::make_unique<Value> (knobToWrap) })
    {
    }

private:
    class Value : public juce::AccessibilityValueInterface
    {
    public:
        explicit Value (FaceplateKnob& k) : knob (k) {}

        bool isReadOnly() const override { return ! knob.isEnabled(); }
        double getCurrentValue() const override { return knob.getValue(); }

        void setValue (double newValue) override
        {
            knob.showParameterValue();
            // Sends drag start now and drag end when it leaves scope, so the change below lies
            // inside one gesture. The refresh above comes first and stays outside it.
            const juce::Slider::ScopedDragNotification gesture (knob);
            knob.setValue (newValue, juce::sendNotificationSync);
        }

        // Asks the knob for its parameter on every call, so the text follows a change made by
        // setScale.
        juce::String getCurrentValueAsString() const override { return hostText (knob.getParameter()); }

        void setValueAsString (const juce::String& text) override
        {
            auto& parameter = knob.getParameter();
            // Text becomes a normalised value and then a plain one, the unit setValue expects.
            setValue (parameter.convertFrom0to1 (parameter.getValueForText (text)));
        }

        juce::AccessibilityValueInterface::AccessibleValueRange getRange() const override
        {
            const auto steps = knob.getParameter().getNumSteps();
            const auto span = knob.getMaximum() - knob.getMinimum();
            // The slider's own interval comes first, then one parameter step, then a fiftieth of
            // the range. Over 0 to 10, a parameter with 11 steps gives 1 and a continuous one 0.2.
            const auto interval = knob.getInterval() > 0.0 ? knob.getInterval()
                : (steps >= 2 && steps <= 63)              ? span / (steps - 1)
                                                           : span / 50.0;
            return { { knob.getMinimum(), knob.getMaximum() }, interval };
        }

    private:
        FaceplateKnob& knob;
    };
};
} // namespace

// Adds the unit only where the text lacks it: "3.0" with the label "dB" becomes "3.0 dB", while
// "3.0 dB" stays as it is.
juce::String hostText (const juce::RangedAudioParameter& parameter)
{
    const auto text = parameter.getCurrentValueAsText();
    const auto unit = parameter.getLabel();
    if (unit.isEmpty() || text.endsWith (unit))
        return text;
    return text + " " + unit;
}

std::unique_ptr<juce::AccessibilityHandler> FaceplateKnob::createAccessibilityHandler()
{
    return std::make_unique<KnobAccessibilityHandler> (*this);
}

// Copies one area, given in layout units, out of a picture that covers the face at assetScale
// pixels per unit.
void FaceplateKnob::drawRegion (juce::Graphics& g, const juce::Image& picture, juce::Rectangle<float> area) const
{
    if (! picture.isValid() || assetScale <= 0.0f)
        return;
    // Rounded outwards to whole pixels and cut to the picture. The drawing position below comes
    // from this rectangle and not from the area, which keeps the copy in register: at a scale of
    // 2, x = 10.25 is pixel 20.5, becomes 20 and is drawn at 10 - origin.x.
    const auto r = (area * assetScale).getSmallestIntegerContainer().getIntersection (picture.getBounds());
    if (r.isEmpty())
        return;
    g.setOpacity (1.0f);
    g.drawImageTransformed (picture.getClippedImage (r),
                            juce::AffineTransform::scale (1.0f / assetScale)
                                .translated ((float) r.getX() / assetScale - origin.x, (float) r.getY() / assetScale - origin.y));
}

// Paints from back to front: alternate legends, lit label, focus ring, cap, then the fixed light.
// The lit label must follow the legends, or a patch could cover it.
void FaceplateKnob::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);

    if (auto* legends = activeLegendImage(); legends != nullptr && legends->isValid())
        for (auto& patch : entry.alternates[(size_t) activeScale - 1]->patches)
            drawRegion (g, *legends, patch);

    if (const auto lit = litLabel(); lit.has_value())
        if (auto* litPicture = activeLitImage(); litPicture != nullptr && litPicture->isValid())
            drawRegion (g, *litPicture, activeLabels()[*lit].expanded (2.0f));

    if (focusRing.isShowing (*this))
        quorvane::focus::drawRing (g, localCentre, 2.11f * entry.hitRadius, juce::jmax (0.06f * entry.hitRadius, 1.5f));

    if (capImage.isValid())
        drawCap (g);

    if (lightImage.isValid() && assetScale > 0.0f)
    {
        // Images are drawn with the opacity of the current fill, and drawCap leaves a faint white
        // behind; without this reset the light would nearly vanish.
        g.setOpacity (1.0f);
        // Moves the picture's middle to zero before scaling, then to the knob's centre. It has no
        // rotation, so the light stays put while the cap turns beneath it.
        g.drawImageTransformed (lightImage, juce::AffineTransform::translation (-0.5f * (float) lightImage.getWidth(), -0.5f * (float) lightImage.getHeight()).scaled (entry.scale / assetScale).translated (localCentre.x, localCentre.y));
    }
}

void FaceplateKnob::drawCap (juce::Graphics& g) const
{
    const auto scale = entry.scale;
    const auto r = 37.0f * scale;
    const auto c = localCentre;

    // Fills a radial fade. The stop at 0.0 sets the centre's darkness, and the rim is transparent
    // whatever the stops say, so the shadow has no hard edge.
    const auto disc = [&g] (juce::Point<float> centre, float radius, std::initializer_list<std::pair<double, juce::uint8>> stops)
    {
        juce::ColourGradient gradient (juce::Colours::black.withAlpha (stops.begin()->second), centre,
                                       juce::Colours::transparentBlack, centre + juce::Point<float> (radius, 0.0f), true);
        for (auto& [at, alpha] : stops)
            gradient.addColour (at, juce::Colours::black.withAlpha (alpha));
        g.setGradientFill (gradient);
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
    };

    // About 0.833, the point where the 1.14 r disc reaches 0.95 r. The contact shadow keeps its
    // full strength up to there and fades only in the narrow band outside; its last stop falls at
    // about 0.908.
    const auto inner = 0.95 / 1.14;
    disc (c + juce::Point<float> (3.5f * scale, 10.0f * scale), 1.6f * r, { { 0.0, 0x80 }, { 0.5, 0x80 }, { 0.725, 0x2D } });
    disc (c + juce::Point<float> (0.5f * scale, 2.0f * scale), 1.14f * r, { { 0.0, 0xB2 }, { inner, 0xB2 }, { (1.0 - inner) * 0.45 + inner, 0x3E } });

    if (assetScale > 0.0f)
    {
        // The inverse of labelProportion: 0, 0.5 and 1 give -135°, 0° and 135°, so the cap points
        // at the label that is lit. The two formulas must change together.
        const auto angle = juce::degreesToRadians ((float) scalePosition() * 270.0f - 135.0f);
        g.setOpacity (1.0f);
        g.drawImageTransformed (capImage, juce::AffineTransform::translation (-0.5f * (float) capImage.getWidth(), -0.5f * (float) capImage.getHeight()).scaled (scale / assetScale).rotated (angle).translated (c.x, c.y));
    }

    // Rim highlight: light from the upper left, fading out towards both ends of the arc.
    for (int pass = 0; pass < 2; ++pass)
    {
        const auto radius = pass == 0 ? 44.0f * scale - 0.6f : 37.0f * scale - 0.9f * scale;
        const auto thickness = pass == 0 ? 1.0f : 1.3f * scale;
        const auto strength = pass == 0 ? 0.14f : 0.24f;
        for (int i = 0; i < 18; ++i)
        {
            const auto a0 = -115.0f + 140.0f * (float) i / 18.0f;
            const auto a1 = -115.0f + 140.0f * (float) (i + 1) / 18.0f;
            // The arc runs from -115° to 25° around its middle at -45°, and this stretches its
            // ±70° to ±90° so that cos² fades to nothing at both ends. On the inner pass, segment
            // 9 has its middle at -41.1°, giving m = 5° and an alpha of 61; segment 0 gives m =
            // -85° and an alpha that rounds to 0.
            const auto m = juce::degreesToRadians (((a0 + a1) * 0.5f + 45.0f) * 90.0f / 70.0f);
            const auto a = strength * juce::jmax (0.0f, std::cos (m) * std::cos (m));
            const auto alpha = a <= 0.0f ? 0 : (a >= 1.0f ? 255 : juce::roundToInt (a * 255.0f));
            juce::Path arc;
            arc.addCentredArc (c.x, c.y, radius, radius, 0.0f, juce::degreesToRadians (a0), juce::degreesToRadians (a1), true);
            g.setColour (juce::Colours::white.withAlpha ((juce::uint8) alpha));
            // Butt ends keep neighbouring segments from overlapping, which would show as brighter
            // joints in these translucent strokes.
            g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::butt));
        }
    }
}

//==============================================================================
ChromeSwitch::ChromeSwitch (const FaceplateLayout::Switch& entry, juce::Image stripToUse)
    : horizontal (entry.isHorizontal()),
      strip (std::move (stripToUse))
{
    // The 40 units of room must hold the grab area, up to 18 beyond the slot, and the focus
    // outline, up to 20 beyond it.
    const auto bounds = entry.slot.expanded (40.0f).getSmallestIntegerContainer();
    setBounds (bounds);
    slotRect = entry.slot - bounds.getPosition().toFloat();
    setTitle (entry.param);
    // Runs for the switch's whole life; timerCallback returns early while the lever is at rest, so
    // no repaint is asked for then.
    startTimer (animationIntervalMs);
}

ChromeSwitch::~ChromeSwitch()
{
    stopTimer();
}

// Puts the lever at its end position at once, skipping the animation.
void ChromeSwitch::settle()
{
    position = getToggleState() ? 1.0f : -1.0f;
    repaint();
}

void ChromeSwitch::mouseDown (const juce::MouseEvent&)
{
    pressDragged = false;
}

void ChromeSwitch::mouseDrag (const juce::MouseEvent& e)
{
    // Measured from the press point, so one drag can switch on and, when pulled back past the
    // other side, off again. Right or down means on.
    const auto movement = horizontal ? e.position.x - e.mouseDownPosition.x : e.position.y - e.mouseDownPosition.y;
    const auto offset = juce::roundToInt (movement);
    if (std::abs (offset) < dragThreshold)
        return;

    // Set even if the state is already the wanted one; otherwise mouseUp would take the drag for a
    // click and toggle the switch.
    pressDragged = true;
    const auto wanted = offset > 0;
    if (wanted != getToggleState())
        setToggleState (wanted, juce::sendNotificationSync);
}

void ChromeSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! pressDragged && hitTest (juce::roundToInt (e.position.x), juce::roundToInt (e.position.y)))
        setToggleState (! getToggleState(), juce::sendNotificationSync);
    pressDragged = false;
}

// Extends the slot by 18 units at each end and 12 on each side, in either orientation.
juce::Rectangle<float> ChromeSwitch::grabArea() const
{
    return horizontal ? slotRect.withSizeKeepingCentre (slotRect.getWidth() + 36.0f, slotRect.getHeight() + 24.0f)
                      : slotRect.withSizeKeepingCentre (slotRect.getWidth() + 24.0f, slotRect.getHeight() + 36.0f);
}

bool ChromeSwitch::hitTest (int x, int y)
{
    return grabArea().contains ((float) x, (float) y);
}

bool ChromeSwitch::keyPressed (const juce::KeyPress& key)
{
    return quorvane::focus::toggleOnPressKey (*this, key) || juce::ToggleButton::keyPressed (key);
}

void ChromeSwitch::focusGained (FocusChangeType cause)
{
    focusRing.gained (*this, cause);
}

void ChromeSwitch::focusLost (FocusChangeType cause)
{
    focusRing.lost (*this, cause);
}

void ChromeSwitch::timerCallback()
{
    const auto target = getToggleState() ? 1.0f : -1.0f;
    if (juce::approximatelyEqual (position, target))
        return;
    // Moves by at most stepPerTick and, once nearer than that, lands exactly on the target, so the
    // lever can't swing past it.
    position += juce::jlimit (-stepPerTick, stepPerTick, target - position);
    repaint();
}

// The strip holds square frames side by side, each as wide as the strip is high. A 1500 × 100
// strip has 15 frames, and positions -1, 0 and 1 show frames 0, 7 and 14. A strip with no height
// gives 0.
int ChromeSwitch::currentFrame() const
{
    const auto h = strip.getHeight();
    const auto frames = h > 0 ? strip.getWidth() / h : 0;
    const auto last = frames < 2 ? 0 : frames - 1;
    return juce::jlimit (0, last, juce::roundToInt ((float) last * (position + 1.0f) * 0.5f));
}

void ChromeSwitch::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // Close round the slot across it, clear of the printed words beside it; along it, room
    // for the lever's ball at either end.
    if (isShowingFocusRing())
        quorvane::focus::drawOutline (g, horizontal ? slotRect.withSizeKeepingCentre (slotRect.getWidth() + 40.0f, slotRect.getHeight() + 8.0f) : slotRect.withSizeKeepingCentre (slotRect.getWidth() + 8.0f, slotRect.getHeight() + 40.0f),
                                      8.0f);

    const auto h = strip.getHeight();
    if (! strip.isValid() || h <= 0 || strip.getWidth() < h)
        return;

    const auto frame = strip.getClippedImage ({ currentFrame() * h, 0, h, h });
    const auto c = slotRect.getCentre();
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.setOpacity (shouldDrawButtonAsDown ? 0.92f : 1.0f);
    // 0.225 is half of the 0.45 scale, which puts the frame's middle on the slot's.
    g.drawImageTransformed (frame, juce::AffineTransform::scale (0.45f).translated (c.x - 0.225f * (float) h, c.y - 0.225f * (float) h));
}

//==============================================================================
InButton::InButton (const FaceplateLayout::Button& entry)
{
    // Leaves room for the glow: at full size its shape reaches 5 units beyond the face and its
    // blur another 16.
    const auto bounds = entry.rect.expanded (26.0f).getSmallestIntegerContainer();
    setBounds (bounds);
    face = entry.rect - bounds.getPosition().toFloat();
    setTitle (entry.param);
}

void InButton::setLamp (float newLamp)
{
    lamp = newLamp;
    repaint();
}

bool InButton::hitTest (int x, int y)
{
    // The wide bounds are for drawing only; a press counts just within 3 units of the face.
    return face.expanded (3.0f).contains ((float) x, (float) y);
}

bool InButton::keyPressed (const juce::KeyPress& key)
{
    return quorvane::focus::toggleOnPressKey (*this, key) || juce::ToggleButton::keyPressed (key);
}

void InButton::focusGained (FocusChangeType cause)
{
    focusRing.gained (*this, cause);
}

void InButton::focusLost (FocusChangeType cause)
{
    focusRing.lost (*this, cause);
}

void InButton::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    // Scales all the details with the button's width: 40 units give 1, 20 give 0.5, and below 12
    // it stays at 0.3.
    const auto k = juce::jlimit (0.3f, 1.0f, face.getWidth() / 40.0f);
    const auto r = 5.0f * k;
    // The lamp shows only while the button is on, whatever level setLamp last stored.
    const auto lit = getToggleState() ? lamp : 0.0f;
    const auto inner = face.reduced (2.0f * k);
    const auto innerCorner = 3.0f * k;

    if (lit > 0.0f)
    {
        const auto glowAlpha = 0.65f * lit;
        // The lamp may exceed 1, so the byte is capped at 255; a larger number would wrap round
        // when cast to 8 bits.
        const auto alphaByte = glowAlpha >= 1.0f ? 255 : juce::roundToInt (glowAlpha * 255.0f);
        juce::Path glow;
        glow.addRoundedRectangle (face.expanded (r), 2.0f * r);
        juce::DropShadow (juce::Colour (0xFF50A5FF).withAlpha ((juce::uint8) alphaByte), juce::roundToInt (16.0f * k), {})
            .drawForPath (g, glow);
    }

    g.setColour (juce::Colour (0xFFAEB4BD));
    g.fillRoundedRectangle (face, r);

    g.setGradientFill (juce::ColourGradient (juce::Colour (0xFF37486A), 0.0f, inner.getY(),
                                             juce::Colour (0xFF1C293F), 0.0f, inner.getBottom(), false));
    g.fillRoundedRectangle (inner, innerCorner);

    // Builds a soft inner edge from nested outlines, each k further in and using its own alpha.
    // The count must not exceed the length of the array passed in, and corners never get tighter
    // than 0.5.
    const auto outlines = [&] (int count, const juce::uint8* alphas, juce::Colour colour, float drop)
    {
        for (int i = 0; i < count; ++i)
        {
            const auto ring = inner.reduced ((float) i * k + 0.5f).translated (0.0f, drop);
            g.setColour (colour.withAlpha (alphas[i]));
            g.drawRoundedRectangle (ring, juce::jmax (innerCorner - (float) i * k, 0.5f), k);
        }
    };

    {
        // Confines the clip to this block. The recess rings are shifted down by k, and without the
        // rounded clip they would run over the inner face's lower edge.
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (inner, innerCorner);
        g.reduceClipRegion (clip);
        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha ((juce::uint8) 0x99), 0.0f, inner.getY(),
                                                 juce::Colours::transparentBlack, 0.0f, inner.getY() + 7.0f * k, false));
        g.fillRect (inner.withHeight (juce::jmin (inner.getHeight(), 7.0f * k)));
        static constexpr juce::uint8 recess[] { 0x29, 0x1F, 0x15, 0x0A };
        outlines (4, recess, juce::Colours::black, k);
    }

    if (lit > 0.0f)
    {
        // The light and its sheen are composed in a layer first and then faded as one, so a dim
        // lamp dims both evenly. The layer must be closed before anything else is drawn.
        g.beginTransparencyLayer (juce::jmin (lit, 1.0f));
        juce::ColourGradient light (juce::Colour (0xFFDCF2FF), inner.getCentreX(), inner.getY() + 0.4f * inner.getHeight(),
                                    juce::Colour (0xFF1B5FD0), inner.getRight(), inner.getBottom(), true);
        light.addColour (0.5, juce::Colour (0xFF4AA3FF));
        g.setGradientFill (light);
        g.fillRoundedRectangle (inner, innerCorner);
        static constexpr juce::uint8 sheen[] { 0x39, 0x28, 0x19, 0x0E, 0x06, 0x02 };
        outlines (6, sheen, juce::Colours::white, 0.0f);
        g.endTransparencyLayer();
    }

    if (shouldDrawButtonAsDown)
    {
        g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 0x2E));
        g.fillRoundedRectangle (inner, innerCorner);
    }

    // Outside the glow's brightest part, so it reads on a lit button too, and clear of the
    // printed IN below.
    if (isShowingFocusRing())
        quorvane::focus::drawOutline (g, face.expanded (6.0f * k), 7.0f * k);
}

//==============================================================================
PrintedLegend::PrintedLegend (juce::String textToUse, juce::ReferenceCountedObjectPtr<juce::Typeface> typefaceToUse)
    : text (std::move (textToUse)),
      typeface (std::move (typefaceToUse))
{
    // Clicks on the text go through to whatever lies beneath it.
    setInterceptsMouseClicks (false, false);
}

void PrintedLegend::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (textColour));
    g.setFont (quorvane::compat::fontWithKerning (typeface, 12.0f, 0.28f));
    g.drawText (text, getLocalBounds(), juce::Justification::centredLeft, false);
}
