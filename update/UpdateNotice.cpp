#include "update/UpdateNotice.h"

#include "update/UpdateCheck.h"

namespace quorvane::update
{
UpdateNotice::UpdateNotice (UpdateCheck* checkToUse, juce::Typeface::Ptr typeface)
    : check (checkToUse),
      font (quorvane::compat::fontWithKerning (typeface, 12.0f, 0.28f)),
      updatePoll ([this]
                  { poll(); })
{
    if (check == nullptr)
        return;

    // Only the first notice of the process starts it; a fresh cache answers right here.
    check->start();
    shown = check->updateAvailable.load();
    updatePoll.startTimer (pollIntervalMs);
}

UpdateNotice::~UpdateNotice() = default;

void UpdateNotice::poll()
{
    const auto available = check->updateAvailable.load();
    if (available != shown)
    {
        shown = available;
        repaint();
    }

    if (available)
        updatePoll.stopTimer();
}

void UpdateNotice::paint (juce::Graphics& g)
{
    if (! shown)
        return;

    g.setFont (font);
    g.setColour (juce::Colour (isMouseOver() ? hoverColour : textColour));
    g.drawText ("UPDATE AVAILABLE", getLocalBounds(), juce::Justification::centredLeft, false);
}

bool UpdateNotice::hitTest (int x, int y)
{
    // Clickable exactly while it can be seen, so nothing invisible ever swallows a click.
    return shown && juce::Component::hitTest (x, y);
}

void UpdateNotice::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void UpdateNotice::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void UpdateNotice::mouseUp (const juce::MouseEvent& e)
{
    if (shown && check != nullptr && e.mouseWasClicked())
        check->openPage();
}
} // namespace quorvane::update
