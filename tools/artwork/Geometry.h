#pragma once

// One description of the face in layout units: where every knob, scale, legend, switch and frame
// is, and the outlines of everything printed, measured from the typeface. The pictures and the
// layout document are both made from it, so they can never disagree.

#include <JuceHeader.h>

#include <optional>
#include <vector>

namespace quorvane::artwork
{
/** The face in layout units; pictures are stored at `assetScale` pixels per unit. */
constexpr float faceW = 1600.0f, faceH = 720.0f, assetScale = 2.0f;

/** Rounded to hundredths, as the layout document writes them. */
float round2 (float v);
juce::Rectangle<float> round2 (juce::Rectangle<float> r);

/** A point `radius` from `centre` at `degrees`, 0 up, clockwise positive. */
juce::Point<float> onCircle (juce::Point<float> centre, float radius, float degrees);

/** The faceplate's typeface, for outlines of printed text. */
struct Type
{
    juce::Typeface::Ptr typeface;
    float capRatio = 0.7f; // cap height per unit of font height

    explicit Type (const juce::MemoryBlock& ttf);

    /** The outline of a line of text, baseline at y = 0, starting at x = 0. */
    juce::Path glyphs (const juce::String& text, float fontHeight, float kerning) const;

    /** Text whose capitals are `capHeight` high, its ink centred on `centre`. */
    juce::Path centred (const juce::String& text, float capHeight, juce::Point<float> centre, float kerning = 0.04f) const;

    /** Text with its capitals' left end and vertical middle at `leftMiddle`. */
    juce::Path leftAligned (const juce::String& text, float capHeight, juce::Point<float> leftMiddle,
                            float kerning = 0.04f) const;
};

enum class Mark { text, tick, sine, triangle, square };

struct Legend
{
    juce::String text;
    Mark mark = Mark::text;
    float angle = 0.0f;           // degrees, 0 up, clockwise positive
    juce::Rectangle<float> box;   // layout rectangle, rounded as written
    juce::Path ink;               // what is printed, in layout units
};

struct Scale
{
    std::vector<Legend> legends;
};

struct KnobDesign
{
    juce::String param, colour, name, unit, altUnit;
    juce::Point<float> centre;
    float knobScale = 0.86f, hitRadius = 37.84f, radius = 62.0f, labelHeight = 11.18f;
    bool reversed = false;
    Scale primary;
    std::optional<Scale> alternate;
    juce::String altParam, altSwitch;
    juce::Rectangle<float> nameBox, unitBox;
    juce::Path nameInk, unitInk, altUnitInk;
    std::vector<juce::Rectangle<float>> patches;
};

struct SwitchDesign
{
    juce::String param, title, upper, lower;
    juce::Rectangle<float> slot;
    bool titleBeside = false; // printed to the left of the slot rather than below it
};

struct Section
{
    juce::String title;
    juce::Rectangle<float> rect;
};

struct Face
{
    std::vector<KnobDesign> knobs;
    std::vector<SwitchDesign> switches;
    std::vector<Section> sections;
    juce::Rectangle<float> inButton { 624.28f, 635.0f, 40.0f, 40.0f };
    juce::Rectangle<float> titlePlate { 560.0f, 46.0f, 480.0f, 92.0f };
    juce::Path sectionTitles, switchLegends, inLegend, titleInk, subtitleInk;
    std::vector<juce::Rectangle<float>> sectionTitleGaps;

    /** Places everything and sets its text; the speed knob comes first. */
    void build (const Type& type);

    static Scale makeScale (const Type& type, const KnobDesign& k, const std::vector<juce::String>& texts);
};
} // namespace quorvane::artwork
