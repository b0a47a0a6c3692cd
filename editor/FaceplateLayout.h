#pragma once

#include <JuceHeader.h>

#include <array>
#include <optional>
#include <vector>

/** Where every widget of the faceplate sits, read from the embedded layout document.
    All coordinates are layout units: pixels of the width × height face, origin top left. */
struct FaceplateLayout
{
    using Rect = juce::Rectangle<float>;

    struct Knob
    {
        /** A second printed scale the knob shows while a switch parameter selects it. */
        struct Alternate
        {
            juce::String param;
            juce::String switchParam; // "switch" in the document
            std::vector<Rect> labels;
            std::vector<Rect> patches;
            bool reversed = false;
            float showFrom = 0.5f;
        };

        juce::String param;
        juce::String colour;
        juce::Point<float> centre;
        float scale = 1.0f;
        float hitRadius = 0.0f;
        bool reversed = false;
        std::vector<Rect> labels;
        std::array<std::optional<Alternate>, 4> alternates; // slots 1..4 at indices 0..3
    };

    struct Button
    {
        juce::String param;
        Rect rect;
    };

    struct Switch
    {
        juce::String param;
        Rect slot;

        bool isHorizontal() const noexcept { return slot.getWidth() > slot.getHeight(); }
    };

    /** A needle meter. Kept for layouts that carry one; this editor draws none. */
    struct Meter
    {
        bool present = false; // the key was in the document
        Rect rect, face;
        juce::Point<float> pivot;
        float needleLength = 0.0f;
        float needleWidth = 2.0f;
        float hubRadius = 5.0f;
        float cornerRadius = 5.0f;
        juce::uint32 needleColour = 0;
        juce::uint32 hubColour = 0;
        float sweepStart = 0.0f, sweepEnd = 0.0f;
        std::vector<float> tickValues;
        bool hasVuRange = false;
        float vuLow = -20.0f, vuHigh = 3.0f;
        float referenceDbfs = -18.0f;
    };

    float width = 1600.0f;
    float height = 720.0f;
    float assetScale = 2.0f;
    std::vector<Knob> knobs;
    std::vector<Button> buttons;
    std::vector<Switch> switches;
    Meter meter;
    Meter outputMeter;

    /** Reads a layout document. Nothing is rejected: missing or mistyped values read as 0,
        empty or false, and text that is not JSON gives an empty face. */
    static FaceplateLayout parse (const juce::String& jsonText);
};
