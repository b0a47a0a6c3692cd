// The picture of a render: one pixel column per plot column, drawn with the faceplate's typeface
// and colours so the gallery reads as part of the product.

#include "common/Palette.h"
#include "resources/BinaryData.h"
#include "tools/Render.h"

namespace quorvane::render
{
namespace
{
    const juce::Colour background { palette::backdrop };
    const juce::Colour panelColour { palette::popupBackground };
    const juce::Colour textColour { palette::accent };
    const juce::Colour dimText { 0xFFAEB4BD };
    const juce::Colour gridColour { 0x30FFFFFF };
    const juce::Colour lowColour { 0xFFFFB347 };
    const juce::Colour highColour { 0xFF6EC6FF };
    const juce::Colour waveColour { 0xFFE8E2D4 };

    // The picture is 70 + 1000 + 30 = 1100 pixels wide. The left margin holds the gain figures and
    // the L and R marks; the right one takes the half of the last time label that reaches past the
    // plot.
    constexpr int left = 70, right = 30, width = left + plotColumns + right;

    juce::Font font (float height)
    {
        // Being static, the typeface is built from the embedded font data on the first call only;
        // later calls just wrap it in a font of the wanted height.
        static const auto typeface = juce::Typeface::createSystemTypefaceFor (
            BinaryData::ArchivoNarrowBold_ttf, (size_t) BinaryData::ArchivoNarrowBold_ttfSize);
        return juce::Font (typeface).withHeight (height);
    }

    /** One trace: each pixel column spans its lowest to highest value and reaches over to its
        left neighbour's span, so fast swings stay one connected line. */
    void drawTrace (juce::Graphics& g, const std::vector<Column>& trace, juce::Rectangle<float> area, float bottom,
                    float top, juce::Colour colour)
    {
        g.setColour (colour);
        const auto toY = [&] (float v)
        {
            // Values are clamped first, so anything outside the range runs flat along the edge
            // instead of leaving the panel. The caller must pass a top above bottom, or this
            // divides by zero. For -1 to 1, a value of 0.5 gives t = 0.75.
            const auto t = (juce::jlimit (bottom, top, v) - bottom) / (top - bottom);
            return area.getBottom() - t * area.getHeight();
        };
        for (size_t c = 0; c < trace.size(); ++c)
        {
            auto lo = trace[c].low, hi = trace[c].high;
            if (c > 0)
            {
                // If the last column spans 0.1 to 0.2 and this one 0.5 to 0.6, the bar is
                // stretched to 0.2 to 0.6 and the two meet. Overlapping spans stay as they are.
                // The neighbour's stored values are used, not its stretched ones, so the widening
                // does not add up along the trace.
                lo = std::min (lo, trace[c - 1].high);
                hi = std::max (hi, trace[c - 1].low);
            }
            // Image y grows downwards, so the higher value gives the smaller y.
            const auto y1 = toY (hi), y2 = toY (lo);
            const auto x = area.getX() + (float) c * area.getWidth() / (float) trace.size();
            g.fillRect (x, y1 - 0.6f, 1.0f, std::max (1.2f, y2 - y1 + 1.2f));
        }
    }

    // Shared by the caption and the gain legend. The panels in drawPlot are 28 pixels apart, which
    // leaves room for this strip.
    constexpr float captionHeight = 22.0f;

    /** The panel's background, with its caption in the strip above it. */
    void drawPanelFrame (juce::Graphics& g, juce::Rectangle<float> area, const juce::String& label)
    {
        g.setColour (panelColour);
        g.fillRect (area);
        g.setColour (textColour);
        g.setFont (font (16.0f));
        g.drawText (label, area.withY (area.getY() - captionHeight).withHeight (captionHeight),
                    juce::Justification::centredLeft);
    }

    void drawWaves (juce::Graphics& g, const std::vector<std::vector<Column>>& channels, juce::Rectangle<float> area,
                    const juce::String& label)
    {
        drawPanelFrame (g, area, label);
        const auto count = (int) channels.size();
        for (int ch = 0; ch < count; ++ch)
        {
            // The channels share the panel's height: two channels in 140 pixels get lanes of 70 at
            // offsets 0 and 70. With no channels the loop does not run, so nothing is divided by
            // zero.
            const auto lane = area.withHeight (area.getHeight() / (float) count)
                                  .withY (area.getY() + area.getHeight() * (float) ch / (float) count);
            g.setColour (gridColour);
            g.drawHorizontalLine ((int) lane.getCentreY(), lane.getX(), lane.getRight());
            if (count > 1)
            {
                g.setColour (dimText);
                g.setFont (font (13.0f));
                g.drawText (ch == 0 ? "L" : "R", juce::Rectangle<float> (lane.getX() - 18.0f, lane.getCentreY() - 8.0f, 14.0f, 16.0f),
                            juce::Justification::centredRight);
            }
            // The scale is fixed at full scale, so input and output can be compared by eye. The 3
            // pixel inset keeps full-scale peaks of neighbouring lanes apart.
            drawTrace (g, channels[(size_t) ch], lane.reduced (0.0f, 3.0f), -1.0f, 1.0f, waveColour.withAlpha (0.85f));
        }
    }

    void drawGains (juce::Graphics& g, const PlotData& data, juce::Rectangle<float> area)
    {
        drawPanelFrame (g, area, "Band gains (low and high band after the crossover, linear)");
        // Starting at 1 keeps unity gain on the scale even when both bands are turned down
        // throughout.
        float peak = 1.0f;
        for (const auto* traces : { &data.lowGain, &data.highGain })
            for (const auto& trace : *traces)
                for (const auto& column : trace)
                    peak = std::max (peak, column.high);
        // The top is the peak rounded up to a quarter: 1.3 becomes 5.2, then 6, then 1.5. Peaks
        // above 8 are cut to 8, so one extreme value cannot squash the rest of the plot.
        const auto top = std::ceil (std::min (peak, 8.0f) * 4.0f) / 4.0f;

        const auto plot = area.reduced (0.0f, 6.0f);
        g.setFont (font (13.0f));
        // Lines come every 0.25 up to a top of 2 and every 1 above that. A top of 1.5 gets seven
        // lines; a top of 2.25 gets lines at 0, 1 and 2 only.
        for (float v = 0.0f; v <= top + 1e-3f; v += top > 2.0f ? 1.0f : 0.25f)
        {
            const auto y = plot.getBottom() - v / top * plot.getHeight();
            g.setColour (gridColour);
            g.drawHorizontalLine ((int) y, plot.getX(), plot.getRight());
            g.setColour (dimText);
            g.drawText (juce::String (v, 2), juce::Rectangle<float> (plot.getX() - 44.0f, y - 8.0f, 40.0f, 16.0f),
                        juce::Justification::centredRight);
        }

        // The second channel first and fainter, so the first channel's lines stay on top.
        for (int ch = (int) data.lowGain.size() - 1; ch >= 0; --ch)
        {
            const auto alpha = ch == 0 ? 1.0f : 0.4f;
            drawTrace (g, data.lowGain[(size_t) ch], plot, 0.0f, top, lowColour.withAlpha (alpha));
            // The high band may have fewer channels than the low band, so its index is checked
            // before use.
            if (ch < (int) data.highGain.size())
                drawTrace (g, data.highGain[(size_t) ch], plot, 0.0f, top, highColour.withAlpha (alpha));
        }

        auto legend = juce::Rectangle<float> (area.getRight() - 300.0f, area.getY() - captionHeight + 2.0f, 300.0f, 18.0f);
        g.setFont (font (14.0f));
        const auto stereo = data.lowGain.size() > 1;
        for (const auto& [text, colour] : { std::pair<juce::String, juce::Colour> { "low band", lowColour },
                                            { "high band", highColour } })
        {
            g.setColour (colour);
            g.fillRect (legend.getX(), legend.getCentreY() - 1.5f, 18.0f, 3.0f);
            g.drawText (text, legend.withTrimmedLeft (24.0f), juce::Justification::centredLeft);
            // The same rectangle walks to the right, so after the loop it already stands where the
            // stereo note goes.
            legend.translate (100.0f, 0.0f);
        }
        if (stereo)
        {
            g.setColour (dimText);
            g.drawText ("(R fainter)", legend.withTrimmedLeft (4.0f), juce::Justification::centredLeft);
        }
    }

    void drawTimeAxis (juce::Graphics& g, const PlotData& data, float x, float y)
    {
        const auto seconds = data.sampleRate > 0.0 ? (double) data.numSamples / data.sampleRate : 0.0;
        // Leaving here keeps a zero length away from the logarithm and the division below.
        if (seconds <= 0.0)
            return;
        // A tick step of 1, 2 or 5 times a power of ten, giving five to twelve ticks.
        auto step = std::pow (10.0, std::floor (std::log10 (seconds / 5.0)));
        // For 30 seconds the base step is 1; steps of 1 and 2 would need 30 and 15 intervals, so 5
        // is taken, with 6 intervals.
        for (const auto m : { 1.0, 2.0, 5.0, 10.0 })
            if (seconds / (step * m) <= 12.0)
            {
                step *= m;
                break;
            }
        g.setFont (font (13.0f));
        g.setColour (dimText);
        const auto decimals = step < 1.0 ? (step < 0.1 ? 2 : 1) : 0;
        // The small allowance keeps the last tick when repeated adding of a step such as 0.1 has
        // drifted just past the end.
        for (double t = 0.0; t <= seconds + 1e-9; t += step)
        {
            const auto px = x + (float) (t / seconds) * (float) plotColumns;
            g.fillRect (px, y, 1.0f, 5.0f);
            g.drawText (juce::String (t, decimals) + (t == 0.0 ? " s" : ""),
                        juce::Rectangle<float> (px - 30.0f, y + 5.0f, 60.0f, 16.0f), juce::Justification::centred);
        }
    }
} // namespace

juce::Image drawPlot (const PlotData& data)
{
    // Rounds up to fill three columns: 7 settings need 3 rows, and none need 0.
    const auto settingRows = (data.settings.size() + 2) / 3;
    // The settings start at 654, the same figure as in the cells below, so the two must change
    // together. The last 14 pixels are the bottom margin.
    const auto height = 654 + settingRows * 20 + 14;
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (background);

    g.setColour (textColour);
    g.setFont (font (24.0f));
    g.drawText (data.title, juce::Rectangle<int> (left, 10, plotColumns, 32), juce::Justification::centredLeft);
    g.setColour (dimText);
    g.setFont (font (15.0f));
    g.drawText (QUORVANE_PRODUCT_NAME, juce::Rectangle<int> (left, 10, plotColumns, 32), juce::Justification::centredRight);

    const auto x = (float) left;
    const auto w = (float) plotColumns;
    const juce::Rectangle<float> inputArea (x, 70.0f, w, 140.0f), outputArea (x, 238.0f, w, 140.0f),
        gainArea (x, 406.0f, w, 210.0f);

    // Without samples only bare panels are drawn and no trace is read, so the column vectors may
    // be empty.
    if (data.numSamples == 0)
    {
        for (const auto& area : { inputArea, outputArea, gainArea })
            g.setColour (panelColour), g.fillRect (area);
        g.setColour (dimText);
        g.setFont (font (20.0f));
        g.drawText ("no audio", inputArea.getUnion (gainArea), juce::Justification::centred);
    }
    else
    {
        drawWaves (g, data.input, inputArea, "Input");
        drawWaves (g, data.output, outputArea, "Output");
        drawGains (g, data, gainArea);
        // Ticks and labels take 21 pixels from here and end at 639, above the settings at 654.
        drawTimeAxis (g, data, x, gainArea.getBottom() + 2.0f);
    }

    g.setFont (font (15.0f));
    const auto columnWidth = plotColumns / 3;
    for (int i = 0; i < data.settings.size(); ++i)
    {
        const auto& line = data.settings[i];
        // Settings run down each column before moving right: with 3 rows, index 4 lands in column
        // 1, row 1. The loop only runs when there are settings, so settingRows is at least 1 here.
        const auto col = i / settingRows, row = i % settingRows;
        const juce::Rectangle<int> cell (left + col * columnWidth, 654 + row * 20, columnWidth - 10, 20);
        const auto colon = line.indexOfChar (':');
        g.setColour (dimText);
        // Only the first colon splits name from value, so a value may contain colons itself. A
        // line without a colon, or starting with one, is drawn whole in the dim colour.
        g.drawText (colon > 0 ? line.substring (0, colon + 1) : line, cell, juce::Justification::centredLeft);
        if (colon > 0)
        {
            g.setColour (textColour);
            g.drawText (line.substring (colon + 1).trim(), cell.withTrimmedLeft (150), juce::Justification::centredLeft);
        }
    }
    return image;
}
} // namespace quorvane::render
