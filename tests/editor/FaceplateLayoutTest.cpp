/*
 * Parses faceplate JSON into a FaceplateLayout and checks the result from two sides. Small inline
 * documents, each paired with a lambda that inspects the parsed layout, pin down how absent,
 * mistyped and odd values read. The embedded layout document is then parsed as a whole and held
 * against literal numbers and computed label positions. A last test reads the same bytes with the
 * plain JSON parser to check entries outside the typed layout. The tests share no state: each
 * parses for itself and can run in any order.
 */
#include "editor/FaceplateLayout.h"
#include "resources/BinaryData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using Rect = FaceplateLayout::Rect;

// One row of the reading table. An ASSERT_ that fails inside check returns from that lambda alone,
// so the rows after it still run.
struct ReadingCase
{
    const char* name;
    const char* json;
    // Returns nothing because the ASSERT_ macros leave their function with a plain return.
    std::function<void (const FaceplateLayout&)> check;
};

const ReadingCase readingCases[] = {
    { "missing numbers read as 0, even where the record starts elsewhere",
      R"({"width": 800, "knobs": [{"param": "tremoloDepth"}]})",
      [] (const FaceplateLayout& l)
      {
          EXPECT_EQ (l.width, 800.0f);
          EXPECT_EQ (l.height, 0.0f);
          // Zero is the rule for a number missing from a record that is there; the meter rows
          // below show that a record missing altogether keeps other defaults.
          EXPECT_EQ (l.assetScale, 0.0f);
          ASSERT_EQ (l.knobs.size(), 1u);
          EXPECT_EQ (l.knobs[0].scale, 0.0f);
          EXPECT_EQ (l.knobs[0].hitRadius, 0.0f);
          EXPECT_EQ (l.knobs[0].centre, juce::Point<float>());
          EXPECT_FALSE (l.knobs[0].reversed);
          EXPECT_TRUE (l.knobs[0].colour.isEmpty());
      } },
    { "values of the wrong type read as 0, empty or false",
      R"({"width": "1600", "height": true, "knobs": [{"param": 7, "scale": "1", "labels": {"rect": {}}, "centre": 3}],
          "buttons": [{"rect": {"x": "1", "y": null, "w": 40, "h": 40.5}}]})",
      [] (const FaceplateLayout& l)
      {
          // Numbers are read strictly and text loosely: the string "1600" and the value true both
          // give 0 here, while the number 7 is accepted as the param "7" below.
          EXPECT_EQ (l.width, 0.0f);
          EXPECT_EQ (l.height, 0.0f);
          ASSERT_EQ (l.knobs.size(), 1u);
          EXPECT_EQ (l.knobs[0].param, "7");
          EXPECT_EQ (l.knobs[0].scale, 0.0f);
          // An object where the array should be yields no labels, even though it holds a "rect"
          // key.
          EXPECT_TRUE (l.knobs[0].labels.empty());
          EXPECT_EQ (l.knobs[0].centre, juce::Point<float>());
          ASSERT_EQ (l.buttons.size(), 1u);
          // A rectangle is read number by number: the string x and the null y fall to 0, and the
          // valid w and h beside them survive.
          EXPECT_EQ (l.buttons[0].rect, Rect (0.0f, 0.0f, 40.0f, 40.5f));
          EXPECT_TRUE (l.buttons[0].param.isEmpty());
      } },
    { "full knob with labels in order",
      R"({"knobs": [{"param": "tremoloSpeed", "colour": "knurl-silver", "centre": {"x": 10.5, "y": 20},
          "scale": 0.86, "hitRadius": 37.84, "reversed": true,
          "labels": [{"text": "a", "rect": {"x": 1, "y": 2, "w": 3, "h": 4}}, {"rect": {"x": 5, "y": 6, "w": 7, "h": 8}}, {}]}]})",
      [] (const FaceplateLayout& l)
      {
          ASSERT_EQ (l.knobs.size(), 1u);
          const auto& k = l.knobs[0];
          EXPECT_EQ (k.colour, "knurl-silver");
          EXPECT_EQ (k.centre, juce::Point<float> (10.5f, 20.0f));
          EXPECT_FLOAT_EQ (k.scale, 0.86f);
          EXPECT_FLOAT_EQ (k.hitRadius, 37.84f);
          EXPECT_TRUE (k.reversed);
          // The record {} still takes its place in the list as an empty rectangle, so a label's
          // index matches its position in the document.
          ASSERT_EQ (k.labels.size(), 3u);
          EXPECT_EQ (k.labels[0], Rect (1, 2, 3, 4));
          EXPECT_EQ (k.labels[1], Rect (5, 6, 7, 8));
          EXPECT_EQ (k.labels[2], Rect());
          for (auto& slot : k.alternates)
              EXPECT_FALSE (slot.has_value());
      } },
    { "alternate slots: showFrom defaults to 0.5, 0 is kept, slots follow their key names",
      R"({"knobs": [{"alternate": {"param": "tremoloNote", "switch": "tremoloSync", "reversed": true,
                                   "labels": [{"rect": {"x": 1, "y": 1, "w": 2, "h": 2}}],
                                   "patches": [{"x": 1, "y": 2, "w": 3, "h": 4}, {"x": 5, "y": 6, "w": 7, "h": 8}]},
                     "alternate3": {"param": "a3", "showFrom": 0}}]})",
      [] (const FaceplateLayout& l)
      {
          ASSERT_EQ (l.knobs.size(), 1u);
          const auto& slots = l.knobs[0].alternates;
          // The key picks the slot: "alternate" fills index 0 and "alternate3" index 2. Indices 1
          // and 3 stay empty rather than the entries closing up.
          ASSERT_TRUE (slots[0].has_value());
          EXPECT_EQ (slots[0]->param, "tremoloNote");
          EXPECT_EQ (slots[0]->switchParam, "tremoloSync");
          // Unlike the other missing numbers, an absent showFrom becomes 0.5. The parser therefore
          // has to tell absent from 0, which the 0 in "alternate3" checks further down.
          EXPECT_EQ (slots[0]->showFrom, 0.5f);
          EXPECT_TRUE (slots[0]->reversed);
          EXPECT_EQ (slots[0]->labels.size(), 1u);
          ASSERT_EQ (slots[0]->patches.size(), 2u);
          EXPECT_EQ (slots[0]->patches[1], Rect (5, 6, 7, 8));
          EXPECT_FALSE (slots[1].has_value());
          ASSERT_TRUE (slots[2].has_value());
          EXPECT_EQ (slots[2]->param, "a3");
          EXPECT_EQ (slots[2]->showFrom, 0.0f);
          EXPECT_FALSE (slots[2]->reversed);
          EXPECT_FALSE (slots[3].has_value());
      } },
    { "buttons and switches in document order, whatever their content",
      R"({"buttons": [{"param": "tremoloOn", "rect": {"x": 624.28, "y": 635, "w": 40, "h": 40}}, {}],
          "switches": [{"param": "masterBypass", "slot": {"x": 1, "y": 2, "w": 36, "h": 56}},
                       {"param": "wide", "slot": {"x": 0, "y": 0, "w": 56, "h": 36}}, 5]})",
      [] (const FaceplateLayout& l)
      {
          ASSERT_EQ (l.buttons.size(), 2u);
          EXPECT_EQ (l.buttons[0].param, "tremoloOn");
          EXPECT_EQ (l.buttons[0].rect, Rect (624.28f, 635.0f, 40.0f, 40.0f));
          EXPECT_TRUE (l.buttons[1].param.isEmpty());
          // The bare 5 counts as a switch too, with an empty slot. Dropping such entries would
          // shift the index of whatever follows them.
          ASSERT_EQ (l.switches.size(), 3u);
          // Orientation comes from the slot's shape: 36 by 56 is taller than wide, 56 by 36 is
          // wider than tall.
          EXPECT_FALSE (l.switches[0].isHorizontal());
          EXPECT_TRUE (l.switches[1].isHorizontal());
          EXPECT_EQ (l.switches[2].slot, Rect());
      } },
    { "meters: reversed ranges collapse, colours are always opaque",
      R"({"meter": {"sweepDegrees": [90, 10], "vuRange": [3, -20], "needleColour": "ff0000", "hubColour": "00ff0000",
                    "tickValues": [-20, 0, 3], "needleLength": 50}})",
      [] (const FaceplateLayout& l)
      {
          const auto& m = l.meter;
          EXPECT_TRUE (m.present);
          // An end below its start is raised to the start, so [90, 10] becomes 90 to 90 and the
          // vuRange [3, -20] becomes 3 to 3. The two ends are not swapped.
          EXPECT_EQ (m.sweepStart, 90.0f);
          EXPECT_EQ (m.sweepEnd, 90.0f);
          // Set because the key is there, even though the range has collapsed to a single value.
          EXPECT_TRUE (m.hasVuRange);
          EXPECT_EQ (m.vuLow, 3.0f);
          EXPECT_EQ (m.vuHigh, 3.0f);
          EXPECT_EQ (m.referenceDbfs, 0.0f); // read with the range, missing
          // Six digits carry no alpha, so ff is added in front; the eight digits of hubColour do
          // carry one, 00, and it is overridden with ff.
          EXPECT_EQ (m.needleColour, 0xffff0000u);
          EXPECT_EQ (m.hubColour, 0xffff0000u);
          EXPECT_EQ (m.tickValues, (std::vector<float> { -20.0f, 0.0f, 3.0f }));
          EXPECT_EQ (m.needleLength, 50.0f);
          EXPECT_EQ (m.needleWidth, 0.0f); // present meter: missing numbers read as 0
          EXPECT_FALSE (l.outputMeter.present);
      } },
    { "a meter without vuRange keeps the range defaults; odd arrays read safely",
      R"({"outputMeter": {"sweepDegrees": "wide", "referenceDbfs": -12, "needleColour": "zz12g3"}})",
      [] (const FaceplateLayout& l)
      {
          const auto& m = l.outputMeter;
          EXPECT_TRUE (m.present);
          // A string in place of the two-number array reads as 0 for both ends.
          EXPECT_EQ (m.sweepStart, 0.0f);
          EXPECT_EQ (m.sweepEnd, 0.0f);
          EXPECT_FALSE (m.hasVuRange);
          EXPECT_EQ (m.vuLow, -20.0f);
          EXPECT_EQ (m.vuHigh, 3.0f);
          // The -12 in the document is ignored: the reference level is read together with vuRange,
          // and without that key the default of -18 stands.
          EXPECT_EQ (m.referenceDbfs, -18.0f);
          // Characters that are not hex digits are skipped, so "zz12g3" leaves 123, which becomes
          // 000123 with the opaque alpha in front.
          EXPECT_EQ (m.needleColour, 0xff000123u);
          EXPECT_EQ (m.hubColour, 0xff000000u);
          EXPECT_FALSE (l.meter.present);
          // An absent meter keeps its initial sizes, whereas the present meter in the row above,
          // with no needleWidth of its own, read 0.
          EXPECT_EQ (l.meter.needleWidth, 2.0f);
          EXPECT_EQ (l.meter.hubRadius, 5.0f);
          EXPECT_EQ (l.meter.cornerRadius, 5.0f);
      } },
    { "text that is not JSON gives an empty face",
      "{\"width\": 1600, \"knobs\": [",
      [] (const FaceplateLayout& l)
      {
          // The width stands complete in the text before it breaks off, yet nothing is kept: a
          // document is read whole or not at all.
          EXPECT_EQ (l.width, 0.0f);
          EXPECT_EQ (l.height, 0.0f);
          EXPECT_EQ (l.assetScale, 0.0f);
          EXPECT_TRUE (l.knobs.empty());
          EXPECT_TRUE (l.buttons.empty());
          EXPECT_TRUE (l.switches.empty());
          EXPECT_FALSE (l.meter.present);
          EXPECT_FALSE (l.outputMeter.present);
      } },
};

TEST (FaceplateLayout, ReadingRules)
{
    for (auto& c : readingCases)
    {
        // Puts the row's name in each failure message, since the line number alone points into a
        // lambda.
        SCOPED_TRACE (c.name);
        c.check (FaceplateLayout::parse (c.json));
    }
}

FaceplateLayout embeddedLayout()
{
    // The size is passed along, so the end of the text does not depend on a terminating zero.
    return FaceplateLayout::parse (juce::String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize));
}

// The document stores rectangles with two decimals; compare them as such.
void expectNear (Rect actual, Rect expected)
{
    // Rounding to two decimals moves a value by at most 0.005, and the rest is room for float
    // error. Sizes get twice the tolerance of positions.
    EXPECT_NEAR (actual.getX(), expected.getX(), 0.006f);
    EXPECT_NEAR (actual.getY(), expected.getY(), 0.006f);
    EXPECT_NEAR (actual.getWidth(), expected.getWidth(), 0.012f);
    EXPECT_NEAR (actual.getHeight(), expected.getHeight(), 0.012f);
}

TEST (FaceplateLayout, EmbeddedDocument)
{
    const auto layout = embeddedLayout();
    EXPECT_EQ (layout.width, 1600.0f);
    EXPECT_EQ (layout.height, 720.0f);
    EXPECT_EQ (layout.assetScale, 2.0f);
    EXPECT_FALSE (layout.meter.present);
    EXPECT_FALSE (layout.outputMeter.present);

    // The fields from x to hit are compared with the parsed knob. The radius is not part of the
    // layout: it is the circle the label centres should lie on. In each row hit is 44 times scale,
    // as in 0.86 * 44 = 37.84 and 0.98 * 44 = 43.12.
    struct Expected { const char* param; const char* colour; bool reversed; float x, y, scale, hit, radius; size_t labels; };
    const Expected expected[] = {
        { "tremoloSpeed", "red", true, 916.59f, 297.0f, 0.86f, 37.84f, 62.0f, 9 },
        { "tremoloDepth", "blue", false, 916.59f, 527.0f, 0.86f, 37.84f, 62.0f, 5 },
        { "tremoloShape", "dark", false, 569.13f, 297.0f, 0.86f, 37.84f, 62.0f, 3 },
        { "tremoloCrossover", "red", false, 395.39f, 297.0f, 0.86f, 37.84f, 62.0f, 6 },
        { "tremoloBalance", "dark", false, 569.13f, 527.0f, 0.86f, 37.84f, 62.0f, 5 },
        { "tremoloDrive", "dark", false, 395.39f, 527.0f, 0.86f, 37.84f, 62.0f, 5 },
        { "tremoloStereo", "dark", false, 1387.0f, 295.0f, 0.86f, 37.84f, 69.0f, 5 },
        { "outputGain", "blue", false, 1387.0f, 531.0f, 0.98f, 43.12f, 67.0f, 13 },
    };
    // Has to stop the test on a mismatch, because the loop indexes expected by the layout's own
    // count. The order of the rows is the document's order.
    ASSERT_EQ (layout.knobs.size(), std::size (expected));

    for (size_t i = 0; i < layout.knobs.size(); ++i)
    {
        const auto& k = layout.knobs[i];
        const auto& e = expected[i];
        SCOPED_TRACE (e.param);
        EXPECT_EQ (k.param, e.param);
        EXPECT_EQ (k.colour, e.colour);
        EXPECT_EQ (k.reversed, e.reversed);
        EXPECT_FLOAT_EQ (k.centre.x, e.x);
        EXPECT_FLOAT_EQ (k.centre.y, e.y);
        EXPECT_FLOAT_EQ (k.scale, e.scale);
        EXPECT_FLOAT_EQ (k.hitRadius, e.hit);
        ASSERT_EQ (k.labels.size(), e.labels);

        // Takes the labels as a parameter because the first knob has a second set, which must sit
        // on the same circle as its own.
        auto checkOnCircle = [&] (const std::vector<Rect>& labels)
        {
            const auto n = (int) labels.size();
            for (int j = 0; j < n; ++j)
            {
                // Angles run clockwise from straight up. The labels spread evenly from -135 to 135
                // degrees, so nine of them stand 33.75 apart and five stand 67.5 apart. The knob
                // at index 2 has three, at -132, 0 and 132. The division needs at least two
                // labels.
                const auto angle = i == 2 ? (float) (j - 1) * 132.0f : -135.0f + 270.0f * (float) j / (float) (n - 1);
                const auto a = juce::degreesToRadians (angle);
                // The y axis points down, hence the minus on the cosine. For the first knob's
                // first label, -135 degrees and radius 62 give an offset of about (-43.84, 43.84),
                // to the lower left of the centre.
                const auto expectedCentre = k.centre + juce::Point<float> (e.radius * std::sin (a), -e.radius * std::cos (a));
                EXPECT_LT (labels[(size_t) j].getCentre().getDistanceFrom (expectedCentre), 0.5f) << "label " << j;
            }
        };
        checkOnCircle (k.labels);

        // The heights follow the knobs' scales: 15 * 0.86 = 12.9, 14 * 0.98 = 13.72 and 13 * 0.86
        // = 11.18.
        const auto height = i == 2 ? 12.9f : i == 7 ? 13.72f : 11.18f;
        for (size_t j = 0; j < k.labels.size(); ++j)
        {
            // Two labels of the knob at index 4 have no width or height. They are still counted
            // and still have to be centred on the circle, which keeps the others at their even
            // angles.
            const auto blank = i == 4 && (j == 1 || j == 3);
            EXPECT_NEAR (k.labels[j].getHeight(), blank ? 0.0f : height, 0.006f) << "label " << j;
            EXPECT_EQ (k.labels[j].getWidth() > 0.0f, ! blank) << "label " << j;
        }

        // The first knob alone has an alternate, in slot 0, so its search for empty slots starts
        // at 1.
        for (size_t slot = i == 0 ? 1 : 0; slot < 4; ++slot)
            EXPECT_FALSE (k.alternates[slot].has_value()) << "slot " << slot + 1;

        if (i == 0)
        {
            ASSERT_TRUE (k.alternates[0].has_value());
            const auto& alt = *k.alternates[0];
            EXPECT_EQ (alt.param, "tremoloNote");
            EXPECT_EQ (alt.switchParam, "tremoloSync");
            EXPECT_EQ (alt.showFrom, 0.5f);
            EXPECT_FALSE (alt.reversed);
            ASSERT_EQ (alt.labels.size(), 9u);
            checkOnCircle (alt.labels);
            ASSERT_EQ (alt.patches.size(), 20u);
            // The patches come in a fixed order: nine around the knob's own labels, nine around
            // the alternate's labels, then two more. Each of the first eighteen is its label grown
            // by 2 on every side, so 4 wider and 4 higher.
            for (size_t j = 0; j < 9; ++j)
            {
                expectNear (alt.patches[j], k.labels[j].expanded (2.0f));
                expectNear (alt.patches[9 + j], alt.labels[j].expanded (2.0f));
            }
            // Both remaining patches have the same rectangle, centred below the knob: 899.72 +
            // 33.75 / 2 is about 916.59, the knob's x.
            expectNear (alt.patches[18], { 899.72f, 370.0f, 33.75f, 20.0f });
            expectNear (alt.patches[19], { 899.72f, 370.0f, 33.75f, 20.0f });
        }
    }

    ASSERT_EQ (layout.buttons.size(), 1u);
    EXPECT_EQ (layout.buttons[0].param, "tremoloOn");
    expectNear (layout.buttons[0].rect, { 624.28f, 635.0f, 40.0f, 40.0f });

    ASSERT_EQ (layout.switches.size(), 2u);
    EXPECT_EQ (layout.switches[0].param, "masterBypass");
    expectNear (layout.switches[0].slot, { 1369.0f, 77.0f, 36.0f, 56.0f });
    EXPECT_EQ (layout.switches[1].param, "tremoloSync");
    expectNear (layout.switches[1].slot, { 724.86f, 272.0f, 36.0f, 56.0f });
    for (auto& s : layout.switches)
        EXPECT_FALSE (s.isHorizontal());
}

TEST (FaceplateLayout, EmbeddedDocumentKeepsItsUnreadEntries)
{
    // Goes round FaceplateLayout on purpose, as the typed layout could not show whether these
    // entries are still in the document.
    const auto root = juce::JSON::parse (juce::String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize));
    auto* sections = root["sections"].getArray();
    // getArray gives null for a value that is not an array, and the lines below dereference it.
    ASSERT_NE (sections, nullptr);
    ASSERT_EQ (sections->size(), 2);
    EXPECT_EQ ((*sections)[0]["title"].toString(), "HARMONIC TREMOLO");
    EXPECT_EQ ((*sections)[1]["title"].toString(), "OUTPUT");
    EXPECT_NEAR ((double) (*sections)[0]["rect"]["w"], 1164.02, 1e-4);
    EXPECT_EQ ((int) root["lightImageSize"], 152);
    EXPECT_EQ ((int) root["capImageSize"]["red"], 258);
    // Index 8 is the last of the first knob's nine labels, so this also shows that the texts run
    // the full length of the scale.
    EXPECT_EQ (root["knobs"][0]["labels"][8]["text"].toString(), ".5");
    EXPECT_EQ (root["knobs"][0]["alternate"]["labels"][0]["text"].toString(), "1/16");
}
} // namespace
