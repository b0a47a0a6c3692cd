#pragma once

#include <JuceHeader.h>

#include "editor/FaceplateLayout.h"
#include "common/KeyboardFocus.h"
#include "common/Palette.h"

#include <array>
#include <optional>
#include <utility>

/** The faceplate typeface, made from the embedded font. */
juce::Typeface::Ptr makeFaceplateTypeface();

/** A parameter's value as hosts print it: its text, then its unit unless the text ends with it. */
juce::String hostText (const juce::RangedAudioParameter& parameter);

/** Styles the knobs' value bubbles and the faceplate's tooltips. */
class FaceplateLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 popupBackground = quorvane::palette::popupBackground;
    static constexpr juce::uint32 legendColour = quorvane::palette::accent;
    static constexpr juce::uint32 selectedLegendColour = quorvane::palette::litLegend;

    explicit FaceplateLookAndFeel (juce::Typeface::Ptr faceplateTypeface);

    juce::Font getSliderPopupFont (juce::Slider&) override;
    int getSliderPopupPlacement (juce::Slider&) override;

    juce::Typeface::Ptr typeface;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceplateLookAndFeel)
};

/** A rotary control laid over a knob painted on the faceplate. Coordinates are layout units;
    the knob's own coordinates are shifted by its top-left corner, `origin`. */
class FaceplateKnob : public juce::Slider
{
public:
    static constexpr double dragUnitsPerSweep = 220.0;
    static constexpr double fineDragUnitsPerSweep = 1100.0;

    /** popupParent: where the value bubble is shown (the faceplate). */
    FaceplateKnob (const FaceplateLayout::Knob& entry, juce::RangedAudioParameter& parameter,
                   juce::Image capImage, juce::Image lightImage, juce::Image litImage,
                   float assetScale, juce::Component* popupParent);
    ~FaceplateKnob() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    /** Screen readers hear the value as a host prints it, with its unit ("60 %", "900 Hz"). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Brings the knob to what its parameter holds now. Every gesture starts from there: the
        editor's tick, which shows what the host changes, may not have run since. The attachment
        sees the knob then holds the parameter's value and writes nothing back. */
    void showParameterValue();

    /** Display position 0..1 along the printed arc (reversed scales run right to left). */
    double scalePosition() const;

    /** Legend and lit-legend pictures of an alternate slot (1..4). */
    void setAlternateImages (int slot, juce::Image legend, juce::Image lit);

    /** Shows scale `index` (0 primary, 1..4 alternate slot; an empty slot shows the primary)
        driving `newParameter`. Forgets the wheel position and repaints. */
    void setScale (int index, juce::RangedAudioParameter& newParameter);

    int getActiveScale() const noexcept { return activeScale; }
    juce::RangedAudioParameter& getParameter() const noexcept { return *parameter; }
    juce::Point<float> getLayoutOrigin() const noexcept { return origin; }
    juce::Point<float> getLocalCentre() const noexcept { return localCentre; }
    /** Whether the Tab key (or a keyboard user's return) asks for the ring; it is drawn only
        while the knob holds the focus. */
    bool isShowingFocusRing() const noexcept { return focusRing.isDue(); }
    bool isGestureOpen() const noexcept { return gestureOpen; }

    /** The active scale's label rectangles in layout units. */
    const std::vector<juce::Rectangle<float>>& activeLabels() const;

    /** The label under a point in layout units, if any (within 8 units of its box). */
    std::optional<size_t> findLabel (juce::Point<float> layoutPoint) const;

    /** The label that glows: the one nearest the pointer, or none on a scale without labels. */
    std::optional<size_t> litLabel() const;

    /** A label's position along the arc, 0..1, from its angle round the centre. */
    float labelProportion (juce::Rectangle<float> label) const;

protected:
    void startedDragging() override { gestureOpen = true; }
    void stoppedDragging() override { gestureOpen = false; }

private:
    bool activeReversed() const;
    const juce::Image* activeLegendImage() const;
    const juce::Image* activeLitImage() const;
    void drawRegion (juce::Graphics&, const juce::Image&, juce::Rectangle<float> area) const;
    void drawCap (juce::Graphics&) const;

    FaceplateLayout::Knob entry;
    juce::RangedAudioParameter* parameter;
    juce::Image capImage, lightImage, litImage;
    std::array<std::pair<juce::Image, juce::Image>, 4> altImages;
    int activeScale = 0;
    quorvane::focus::Ring focusRing;
    float assetScale;
    juce::Point<float> localCentre, origin;
    bool labelClickHandled = false;
    double dragPosition = 0.0;
    juce::Point<float> lastDragPoint;
    double wheelPosition = -1.0;
    bool gestureOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FaceplateKnob)
};

/** A chrome lever in its slot, drawn from a strip of frames and animated between its two
    positions: up (or left) is off, down (or right) is on. */
class ChromeSwitch : public juce::ToggleButton,
                     private juce::Timer
{
public:
    static constexpr int animationIntervalMs = 8;
    static constexpr float stepPerTick = 0.25f;
    static constexpr int dragThreshold = 4;

    ChromeSwitch (const FaceplateLayout::Switch& entry, juce::Image strip);
    ~ChromeSwitch() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void timerCallback() override;
    /** Space or Return flips the lever, as a click does. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    /** Puts the lever where its state says, without animation (on opening). */
    void settle();

    float getPosition() const noexcept { return position; }
    /** The strip frame that is drawn now. */
    int currentFrame() const;
    bool isShowingFocusRing() const { return focusRing.isShowing (*this); }
    /** The area that takes clicks, in the switch's own coordinates. */
    juce::Rectangle<float> grabArea() const;

private:
    quorvane::focus::Ring focusRing;
    bool horizontal;
    juce::Rectangle<float> slotRect;
    juce::Image strip;
    float position = -1.0f;
    bool pressDragged = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChromeSwitch)
};

/** The small square push button with a recessed blue face that glows while on. */
class InButton : public juce::ToggleButton
{
public:
    explicit InButton (const FaceplateLayout::Button& entry);

    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    /** Space or Return toggles, as a click does. */
    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;

    void setLamp (float newLamp);
    float getLamp() const noexcept { return lamp; }
    bool isShowingFocusRing() const { return focusRing.isShowing (*this); }

private:
    quorvane::focus::Ring focusRing;
    juce::Rectangle<float> face;
    float lamp = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InButton)
};

/** A line of text printed on the faceplate. Clicks pass through it. */
class PrintedLegend : public juce::Component
{
public:
    static constexpr juce::uint32 textColour = quorvane::palette::printedText;

    PrintedLegend (juce::String text, juce::ReferenceCountedObjectPtr<juce::Typeface> typeface);

    void paint (juce::Graphics&) override;

private:
    juce::String text;
    juce::ReferenceCountedObjectPtr<juce::Typeface> typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrintedLegend)
};
