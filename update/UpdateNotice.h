#pragma once

#include <JuceHeader.h>

#include "common/Compat.h"
#include "common/Palette.h"

namespace quorvane::update
{
class UpdateCheck;

/** The faceplate's "UPDATE AVAILABLE" notice. Starts the process's update check, shows the
    result once known and opens the download page on a click. Invisible and transparent to
    clicks until a newer release is known. Message thread. */
class UpdateNotice : public juce::Component
{
public:
    static constexpr juce::uint32 textColour = quorvane::palette::printedText;
    static constexpr juce::uint32 hoverColour = 0xFFECB965;
    static constexpr int pollIntervalMs = 1000;

    /** `check` may be null (no check in this process); it must outlive the notice. */
    UpdateNotice (UpdateCheck* check, juce::Typeface::Ptr typeface);
    ~UpdateNotice() override;

    /** Whether the notice is showing, i.e. the last value of the check's result it has seen. */
    bool isShowing() const noexcept { return shown; }

    void paint (juce::Graphics&) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    void poll();

    UpdateCheck* const check;
    const juce::Font font;
    bool shown = false;
    quorvane::compat::TimedCallback updatePoll;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateNotice)
};
} // namespace quorvane::update
