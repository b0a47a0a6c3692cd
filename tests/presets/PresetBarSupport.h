#pragma once

#include "PresetTestSupport.h"

#include "presets/HelpText.h"
#include "resources/BinaryData.h"

namespace quorvane::test
{
inline juce::Typeface::Ptr faceplateTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::ArchivoNarrowBold_ttf,
                                                    (size_t) BinaryData::ArchivoNarrowBold_ttfSize);
}

/** A mouse event at a position in a component's own coordinates. */
inline juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, bool dragged = false)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(), 0.0f,
                             0.0f, 0.0f, 0.0f, 0.0f, &component, &component, now, position, now, 1, dragged);
}

/** A menu flattened to one line per entry: "[header]", "---", "<id> <text>" with " (ticked)" and
    " (disabled)" as they apply; submenu items follow their submenu's line, indented. */
inline juce::StringArray describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add (indent + "---");
        else if (item.isSectionHeader)
            lines.add (indent + "[" + item.text + "]");
        else
            lines.add (indent + (item.subMenu != nullptr ? juce::String ("> ") : juce::String (item.itemID) + " ")
                       + item.text + (item.isTicked ? " (ticked)" : "") + (item.isEnabled ? "" : " (disabled)"));

        if (item.subMenu != nullptr)
            lines.addArray (describe (*item.subMenu, indent + "  "));
    }
    return lines;
}

/** Where the bar's menus and dialogs land in tests: kept, to be looked at and answered. */
struct BarSeams
{
    struct Menu
    {
        juce::PopupMenu menu;
        juce::Rectangle<int> target;
        presets::PresetBar::MenuCallback callback;
    };

    struct Dialog
    {
        presets::PresetBar::Dialog dialog;
        presets::PresetBar::DialogCallback callback;
    };

    explicit BarSeams (presets::PresetBar& bar)
    {
        bar.showMenuAsync = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                    presets::PresetBar::MenuCallback callback)
        { menus.push_back ({ menu, options.getTargetScreenArea(), std::move (callback) }); };
        bar.showDialog = [this] (const presets::PresetBar::Dialog& dialog, presets::PresetBar::DialogCallback callback)
        { dialogs.push_back ({ dialog, std::move (callback) }); };
        bar.revealFolder = [this] (const juce::File& folder) { revealed.push_back (folder); };
    }

    std::vector<Menu> menus;
    std::vector<Dialog> dialogs;
    std::vector<juce::File> revealed;
};
} // namespace quorvane::test
