#include "presets/PresetBar.h"

#include "common/Compat.h"
#include "presets/HelpText.h"
#include "presets/StripColours.h"

namespace quorvane::presets
{
namespace
{
    const juce::Colour dimLegendHighlight { 0xffa98c63 };
    const juce::Colour nameBoxFill { 0xff100b0d };
    const juce::Colour nameBoxOutline { 0xff46341e };
    const juce::Colour controlHighlight { 0xfff0bd6d };
    const juce::Colour nameHighlight { 0xfff0e0c0 };

    // The strip's parts are placed from the left edge of this centred block: the name box at 92 to
    // 492, SAVE at 514 to 572 and the menu at 572 to 610.
    constexpr float clusterWidth = 610.0f;
    constexpr float ruleHeight = 1.4f;
    constexpr float arrowWidth = 34.0f;
    constexpr float nameInset = 38.0f; // the name's text, clear of the arrows

    // The byte escapes below are UTF-8, which has to be stated: juce::String's plain constructor
    // expects ASCII.
    juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

    const juce::String emDash = utf8 ("\xe2\x80\x94");
    const juce::String middleDots = utf8 ("\xc2\xb7\xc2\xb7\xc2\xb7");
    const juce::String tagSeparator = utf8 (" \xc2\xb7 ");

    float lineWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        // A count of -1 takes in every glyph, and true counts white space too. The category tag
        // ends in a space, which would otherwise be lost from its width and let the name run up
        // against it.
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }

    juce::String quoted (const juce::String& text) { return "\"" + text + "\""; }

    // Leaves the name-asking fields at their defaults; saveAs() sets them afterwards.
    PresetBar::Dialog box (const juce::String& title, const juce::String& message, juce::MessageBoxIconType icon,
                           const juce::StringArray& buttons)
    {
        PresetBar::Dialog dialog;
        dialog.title = title;
        dialog.message = message;
        dialog.icon = icon;
        dialog.buttons = buttons;
        return dialog;
    }

    /** The box that asks for a preset's name. */
    class NameDialog : public juce::AlertWindow
    {
    public:
        using juce::AlertWindow::AlertWindow;

        /** A key reaches the box itself only while the component behind it holds the focus (see
            `globalFocusChanged`), as when the window system's late note that the window has the
            focus again comes in with the first key typed: the key goes to the name field, which
            takes the focus back first and so selects its text. Return and Escape still answer. */
        bool keyPressed (const juce::KeyPress& key) override
        {
            if (auto* field = getTextEditor ("name"); field != nullptr && ! field->hasKeyboardFocus (false) && field->isShowing())
            {
                field->grabKeyboardFocus();
                // The grab can fail, so the focus is checked again before the key is handed over.
                // A key the field does not use falls through to the box, where the button
                // shortcuts live.
                if (field->hasKeyboardFocus (false) && field->keyPressed (key))
                    return true;
            }
            return juce::AlertWindow::keyPressed (key);
        }
    };

    void revealInFileBrowser (const juce::File& folder)
    {
#if JUCE_LINUX || JUCE_BSD
        // Without a desktop session there is nothing to show the folder in, and the opener
        // would only complain on the host's console.
        if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty()
            && juce::SystemStats::getEnvironmentVariable ("WAYLAND_DISPLAY", {}).isEmpty())
            return;
#endif
        folder.startAsProcess();
    }
} // namespace

/** Takes the keys that reach a component (the editor) and keeps them, in order. */
class PresetBar::KeyCatcher : public juce::KeyListener
{
public:
    explicit KeyCatcher (juce::Component& c) : scope (&c) { c.addKeyListener (this); }

    ~KeyCatcher() override
    {
        if (scope != nullptr)
            scope->removeKeyListener (this);
    }

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override
    {
        keys.push_back (key);
        return true;
    }

    std::vector<juce::KeyPress> keys;

private:
    juce::Component::SafePointer<juce::Component> scope;
};

PresetBar::PresetBar (PresetManager& manager, juce::Typeface::Ptr faceplateTypeface)
    : presets (manager),
      typeface (std::move (faceplateTypeface))
{
    showMenuAsync = [this] (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, MenuCallback callback)
    { showFrameworkMenu (menu, options, std::move (callback)); };
    showDialog = [this] (const Dialog& dialog, DialogCallback callback)
    { showDialogNow (dialog, std::move (callback)); };
    revealFolder = revealInFileBrowser;

    setTitle ("Presets");
    setRepaintsOnMouseActivity (true);
    // A click here opens a menu or a dialog, which take the focus themselves.
    setMouseClickGrabsKeyboardFocus (false);

    struct Stop
    {
        int zone;
        const char* title;
        const char* description;
    };
    const Stop stops[] {
        { zonePrevious, "Previous preset", "Loads the previous preset" },
        { zoneName, "Preset", "Lists every preset" },
        { zoneNext, "Next preset", "Loads the next preset" },
        { zoneSave, "Save preset", "Saves the settings as a preset" },
        { zoneMenu, "Preset options", "Save as, delete, presets folder and window size" },
        { zoneHelp, "Help", "Shows what every control does" },
    };
    for (const auto& stop : stops)
    {
        controls.push_back (std::make_unique<Control> (*this, stop.zone, stop.title, stop.description));
        controls.back()->setExplicitFocusOrder ((int) controls.size());
        addAndMakeVisible (*controls.back());
    }

    // Read once so a freshly opened editor shows the mark without waiting for the first poll.
    shownModified = presets.isModified();
    shownName = presets.getCurrentName();

    juce::Desktop::getInstance().addFocusChangeListener (this);
    startTimer (200);
}

PresetBar::~PresetBar()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    stopTimer();
    keysBeforeAnswer.reset();
    // A dialog lives in the editor, which does not own it; the modal manager stops owning it once
    // its parent goes away, so a dialog still up when the editor closes is deleted here.
    for (auto& dialog : openDialogs)
        delete dialog.getComponent();
}

juce::Font PresetBar::font (float pointHeight, float kerning) const
{
    return compat::fontWithKerning (typeface, pointHeight, kerning);
}

juce::Rectangle<float> PresetBar::nameBox() const
{
    const auto x0 = ((float) getWidth() - clusterWidth) / 2.0f;
    const auto hb = (float) getHeight() - ruleHeight;
    // For a strip 1000 wide, x0 is (1000 - 610) / 2 = 195 and the box runs from 287 to 687. It is
    // centred in the height above the bottom rule, not in the full height.
    return { x0 + 92.0f, (hb - 34.0f) / 2.0f, 400.0f, 34.0f };
}

// Gives three rectangles for a zone, in this order: where clicks count, where the focus outline
// goes, and where the legend is drawn. Changing a zone here moves all its uses together.
PresetBar::ZoneAreas PresetBar::areasOf (int zone) const
{
    const auto w = (float) getWidth();
    const auto x0 = (w - clusterWidth) / 2.0f;
    const auto hb = (float) getHeight() - ruleHeight;
    const auto box = nameBox();

    const auto same = [] (juce::Rectangle<float> area)
    { return ZoneAreas { area, area, area }; };
    // SAVE and the menu take clicks over the strip's whole height; their outlines match the name box.
    const auto column = [&] (float left, float width)
    {
        const juce::Rectangle<float> full (x0 + left, 0.0f, width, hb);
        return ZoneAreas { full, full.withY (box.getY()).withHeight (box.getHeight()), full };
    };

    switch (zone)
    {
        case zonePrevious: return same (box.withWidth (arrowWidth));
        // The 400 px box splits into 34 for each arrow and 332 between them for the name. The text
        // gets 324, keeping 4 px more clear of each arrow.
        case zoneName: return { box.reduced (arrowWidth, 0.0f), box.reduced (arrowWidth, 0.0f), box.reduced (nameInset, 0.0f) };
        case zoneNext: return same (box.withLeft (box.getRight() - arrowWidth));
        case zoneSave: return column (514.0f, 58.0f);
        // Starts where SAVE ends, 514 + 58 = 572, so the two share an edge without overlapping,
        // and takes the remaining 38 px.
        case zoneMenu: return column (572.0f, clusterWidth - 572.0f);
        case zoneHelp:
        {
            // The "?" in its circle; a click takes the same ring round it that the outline shows.
            const juce::Rectangle<float> sign (w - 43.0f, (hb - 22.0f) / 2.0f, 22.0f, 22.0f);
            // The 22 px sign grows by 4 px on each side into a 30 px target.
            return { sign.expanded (4.0f), sign.expanded (4.0f), sign };
        }
        // zoneNone and unknown values get empty rectangles, which contain no point.
        default: return {};
    }
}

int PresetBar::zoneAt (juce::Point<float> p) const
{
    // The first match wins. On a strip narrower than 704 px the menu's area reaches into the help
    // sign's, and the menu, being earlier in the list, takes the click.
    for (const auto zone : { zonePrevious, zoneName, zoneNext, zoneSave, zoneMenu, zoneHelp })
        if (areasOf (zone).hit.contains (p))
            return zone;
    return zoneNone;
}

juce::String PresetBar::currentCategory() const
{
    const auto current = presets.getCurrent();
    // With no current name the index is ignored and -1 takes its place, which the range check
    // below turns into an empty category.
    const auto index = current.name.isNotEmpty() ? current.index : -1;
    const auto& factory = presets.getFactory();
    return juce::isPositiveAndBelow (index, (int) factory.size()) ? factory[(size_t) index].category : juce::String();
}

// Empty unless the current preset comes from a user file. Saving, deleting and the suggested name
// all depend on this answer.
std::optional<PresetManager::Entry> PresetBar::currentUserEntry() const
{
    const auto file = presets.currentUserFile();
    if (file == juce::File())
        return std::nullopt;

    // The index of -1 marks the entry as a file rather than a factory row, the same distinction
    // showList() makes when one is picked.
    return PresetManager::Entry { presets.getCurrentName(), -1, file, "User" };
}

// The area comes in the bar's own coordinates and has to be converted, as menus are placed on the
// screen.
juce::PopupMenu::Options PresetBar::menuOptions (juce::Rectangle<float> area)
{
    return juce::PopupMenu::Options()
        .withTargetComponent (this)
        .withTargetScreenArea (localAreaToGlobal (area.getSmallestIntegerContainer()));
}

juce::String PresetBar::displayedName() const
{
    const auto current = presets.getCurrentName();

    if (current.isEmpty())
        return emDash;
    // The name is read fresh, but the mark is the last polled one. "Slow Pulse" with changes shows
    // as "SLOW PULSE *".
    return current.toUpperCase() + (shownModified ? " *" : "");
}

juce::String PresetBar::categoryTag() const
{
    const auto category = currentCategory();
    // Empty without a category, so no lone separator is drawn; paint() also takes the empty string
    // as its cue to centre the name by itself.
    return category.isEmpty() ? juce::String() : category.toUpperCase() + tagSeparator;
}

void PresetBar::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const auto x0 = (w - clusterWidth) / 2.0f;
    const auto hb = h - ruleHeight;
    // Worked out on each paint rather than stored, so there is no hover state to keep in step.
    const auto hover = isMouseOver() ? zoneAt (getMouseXYRelative().toFloat()) : zoneNone;
    const auto colourFor = [hover] (int zone, juce::Colour normal, juce::Colour highlight)
    { return hover == zone ? highlight : normal; };

    g.fillAll (colours::panel);
    g.setColour (colours::rule);
    g.fillRect (juce::Rectangle<float> (0.0f, h - ruleHeight, w, ruleHeight));

    g.setColour (colours::dimLegend);
    g.setFont (font (11.0f, 0.32f));
    g.drawText ("PRESET", juce::Rectangle<float> (x0, 0.0f, 76.0f, hb), juce::Justification::centredRight, true);

    const auto box = nameBox();
    g.setColour (nameBoxFill);
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (nameBoxOutline);
    // Pulled in by half the 1.4 stroke so the outline stays within the box.
    g.drawRoundedRectangle (box.reduced (0.7f), 5.0f, 1.4f);

    g.setFont (font (19.0f));
    g.setColour (colourFor (zonePrevious, colours::legend, controlHighlight));
    g.drawText (utf8 ("\xe2\x80\xb9"), areasOf (zonePrevious).legend, juce::Justification::centred, false);
    g.setColour (colourFor (zoneNext, colours::legend, controlHighlight));
    g.drawText (utf8 ("\xe2\x80\xba"), areasOf (zoneNext).legend, juce::Justification::centred, false);

    const auto nameFont = font (14.0f, 0.12f);
    const auto text = displayedName();
    const auto tag = categoryTag();
    const auto textArea = areasOf (zoneName).legend;
    const auto textRoom = textArea.getWidth();
    const auto tagWidth = tag.isEmpty() ? 0.0f : lineWidth (nameFont, tag);
    // Measured only when there is a tag; the branch without one fits the name by itself and needs
    // no width.
    const auto textWidth = tag.isEmpty() ? 0.0f : lineWidth (nameFont, text);
    g.setFont (nameFont);

    // Tag and name are drawn side by side only if both fit at full size. With a tag of 60 and a
    // name of 100 in 324 px, the pair starts (324 - 160) / 2 = 82 px in. Otherwise the tag is
    // dropped and the name gets all the room.
    if (tag.isNotEmpty() && tagWidth + textWidth <= textRoom)
    {
        const auto left = textArea.getX() + (textRoom - tagWidth - textWidth) / 2.0f;
        g.setColour (colourFor (zoneName, colours::dimLegend, dimLegendHighlight));
        g.drawText (tag, juce::Rectangle<float> (left, textArea.getY(), tagWidth, textArea.getHeight()),
                    juce::Justification::centredLeft, false);
        g.setColour (colourFor (zoneName, colours::text, nameHighlight));
        g.drawText (text, juce::Rectangle<float> (left + tagWidth, textArea.getY(), textWidth, textArea.getHeight()),
                    juce::Justification::centredLeft, false);
    }
    else
    {
        g.setColour (colourFor (zoneName, colours::text, nameHighlight));
        // One line, squeezed to no less than 75% of its width before it is cut short.
        g.drawFittedText (text, textArea.toNearestInt(), juce::Justification::centred, 1, 0.75f);
    }

    g.setColour (colourFor (zoneSave, colours::legend, controlHighlight));
    g.setFont (font (12.0f, 0.22f));
    g.drawText ("SAVE", areasOf (zoneSave).legend, juce::Justification::centred, false);

    g.setColour (colourFor (zoneMenu, colours::legend, controlHighlight));
    g.setFont (font (18.0f));
    g.drawText (middleDots, areasOf (zoneMenu).legend, juce::Justification::centred, false);

    const auto help = areasOf (zoneHelp).legend;
    g.setColour (colourFor (zoneHelp, colours::legend, controlHighlight));
    // A 20.6 circle set in by 0.7 and drawn with a 1.4 stroke covers exactly the 22 px sign.
    g.drawEllipse (juce::Rectangle<float> (help.getX() + 0.7f, help.getY() + 0.7f, 20.6f, 20.6f), 1.4f);
    g.setFont (font (13.0f));
    g.drawText ("?", help.translated (0.3f, 0.5f), juce::Justification::centred, false);
}

void PresetBar::mouseMove (const juce::MouseEvent&)
{
    repaint();
}

void PresetBar::resized()
{
    // The controls take the outline area, rounded outwards to whole pixels, and not the hit area.
    // That is enough because they take no clicks; the bar does its own hit testing.
    for (auto& control : controls)
        control->setBounds (areasOf (control->zone).outline.getSmallestIntegerContainer());
}

void PresetBar::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag does nothing, so sliding off a button is a way to back out.
    if (e.mouseWasDraggedSinceMouseDown())
        return;

    activate (zoneAt (e.position));
}

void PresetBar::activate (int zone)
{
    switch (zone)
    {
        case zonePrevious:
            presets.step (-1);
            break;
        case zoneNext:
            presets.step (1);
            break;
        case zoneName:
            showList();
            break;
        case zoneSave:
            if (const auto entry = currentUserEntry())
            {
                // Overwrite at once only when the name leads back to this very file; a file renamed
                // on disk keeps its old preset name, which may belong to another file by now.
                if (PresetManager::isSameFile (presets.fileFor (entry->name), entry->file))
                    report (presets.save (entry->name));
                else
                    saveNamed (entry->name);
            }
            else
            {
                saveAs();
            }
            break;
        case zoneMenu:
            showMenu();
            break;
        case zoneHelp:
            if (getParentComponent() != nullptr)
                openTips();
            break;
        default:
            break;
    }

    repaint();
}

void PresetBar::timerCallback()
{
    const auto modified = presets.isModified();
    const auto current = presets.getCurrentName();

    if (modified != shownModified || current != shownName)
    {
        // Stored before the notifications, because a screen reader answers them by asking
        // accessibleStatus(), which reads the stored mark.
        shownModified = modified;
        shownName = current;
        repaint();

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
        // The bar and the name control both expose the status as their value, so each has to
        // announce the change.
        for (auto& control : controls)
            if (control->zone == zoneName)
                if (auto* handler = control->getAccessibilityHandler())
                    handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    }
}

// The spoken counterpart of displayedName(): words in place of the dash and the star, and the name
// in its own case.
juce::String PresetBar::accessibleStatus() const
{
    const auto current = presets.getCurrentName();
    if (current.isEmpty())
        return "No preset";
    return current + (shownModified ? ", modified" : "");
}

namespace
{
    /** The preset name, read-only: it changes by loading, never by typing here. */
    class StatusValue : public juce::AccessibilityTextValueInterface
    {
    public:
        // Keeps a reference, which holds because the handlers belong to the bar itself or to the
        // controls it owns.
        explicit StatusValue (const PresetBar& b) : bar (b) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return bar.accessibleStatus(); }
        void setValueAsString (const juce::String&) override {}

    private:
        const PresetBar& bar;
    };
} // namespace

// The bar is only a group with a readable value. The actions sit on its child controls, so nothing
// can be pressed twice.
std::unique_ptr<juce::AccessibilityHandler> PresetBar::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group, juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<StatusValue> (*this) });
}

//==============================================================================
PresetBar::Control::Control (PresetBar& owner, int zoneToUse, const juce::String& title, const juce::String& description)
    : zone (zoneToUse),
      bar (owner)
{
    setTitle (title);
    setDescription (description);
    setWantsKeyboardFocus (true);
    // Lets clicks pass through to the bar behind, whose mouseUp() finds the zone. Otherwise the
    // controls would swallow them, and a click on one would do nothing.
    setInterceptsMouseClicks (false, false);
}

bool PresetBar::Control::keyPressed (const juce::KeyPress& key)
{
    // Until a menu's answer has come, keys are typed ahead for it (see `showFrameworkMenu`).
    if (bar.awaitsMenuAnswer() || ! quorvane::focus::isPressKey (key))
        return false;
    bar.activate (zone);
    return true;
}

void PresetBar::Control::focusGained (FocusChangeType cause)
{
    focusRing.gained (*this, cause);
}

void PresetBar::Control::focusLost (FocusChangeType cause)
{
    focusRing.lost (*this, cause);
}

void PresetBar::Control::paint (juce::Graphics& g)
{
    if (isShowingFocusRing())
    {
        const auto area = getLocalBounds().toFloat();
        // Half the width as corner radius makes a circle round the help sign; the others use 5,
        // the name box's own corner.
        quorvane::focus::drawOutline (g, area, zone == zoneHelp ? area.getWidth() * 0.5f : 5.0f, 1.6f);
    }
}

std::unique_ptr<juce::AccessibilityHandler> PresetBar::Control::createAccessibilityHandler()
{
    auto press = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                         [this]
                                                         { bar.activate (zone); });
    // Five of the six controls are plain buttons; only the name box goes on to get a value and a
    // second action.
    if (zone != zoneName)
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::button, std::move (press));

    // The name box opens the list of presets, like a combo box showing the current one.
    press.addAction (juce::AccessibilityActionType::showMenu, [this]
                     { bar.activate (zone); });
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::comboBox, std::move (press),
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<StatusValue> (bar) });
}

// Builds the preset list in one pass. Entries without a category go straight into the menu under
// their section's header, while the others gather in submenus that are added once the factory part
// is over. Picking an item loads it and reports the change through onChange.
void PresetBar::showList()
{
    auto entries = presets.list();
    const auto currentCat = currentCategory();
    const auto modified = presets.isModified();
    const auto& factory = presets.getFactory();

    juce::PopupMenu menu;
    juce::String lastSection;
    bool anyHeader = false;
    juce::StringArray categoryOrder;
    std::map<juce::String, juce::PopupMenu> categoryMenus;

    const auto flushCategories = [&]
    {
        // Walks the order list and not the map, which would sort the categories by name. The last
        // argument marks the submenu holding the current preset, but only while that is
        // unmodified.
        for (const auto& category : categoryOrder)
            menu.addSubMenu (category, categoryMenus[category], true, nullptr, currentCat == category && ! modified);
        // Emptied after use, so a later call adds nothing twice.
        categoryOrder.clear();
        categoryMenus.clear();
    };

    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& entry = entries[i];
        // Ids start at 1 because a menu answers 0 when it is dismissed. The callback subtracts the
        // 1 again.
        const auto id = (int) i + 1;
        const auto category = juce::isPositiveAndBelow (entry.index, (int) factory.size())
            ? factory[(size_t) entry.index].category
            : juce::String();

        if (category.isNotEmpty())
        {
            if (! categoryOrder.contains (category))
                categoryOrder.add (category);
            // Held back rather than added now, since later entries may belong to the same
            // category.
            categoryMenus[category].addItem (id, entry.name, true, presets.isCurrent (entry));
            continue;
        }

        if (! anyHeader || entry.section != lastSection)
        {
            // The first header after the factory presets sets the gathered submenus down first;
            // otherwise they would end up under "User" or a later section.
            if (entry.section != "Factory")
                flushCategories();

            menu.addSectionHeader (entry.section == "Factory"    ? juce::String ("Factory presets")
                                       : entry.section == "User" ? juce::String ("User")
                                                                 : "From " + entry.section);
            lastSection = entry.section;
            anyHeader = true;
        }

        menu.addItem (id, entry.name, true, presets.isCurrent (entry));
    }

    // Covers a list made up of factory presets alone, where no other header has flushed the
    // submenus.
    flushCategories();

    showMenuAsync (menu, menuOptions (nameBox()),
                   [safe = juce::Component::SafePointer<PresetBar> (this), entries] (int result)
                   {
                       // The list is captured by value, so an id still means the entry that was
                       // shown, even if the presets changed while the menu was open.
                       if (safe == nullptr || result <= 0 || result > (int) entries.size())
                           return;

                       auto& bar = *safe;
                       const auto& entry = entries[(size_t) result - 1];
                       if (entry.index >= 0)
                       {
                           bar.presets.loadFactory (entry.index);
                       }
                       else if (! bar.presets.loadFile (entry.file))
                       {
                           // A file that fails to load leaves here with a message, and onChange is
                           // not called.
                           bar.showDialog (box ("Preset not loaded",
                                                quoted (entry.name)
                                                    + " couldn't be read. The file may be damaged or from a newer version.",
                                                juce::MessageBoxIconType::WarningIcon, { "OK" }),
                                           nullptr);
                           bar.repaint();
                           return;
                       }

                       if (bar.presets.onChange)
                           bar.presets.onChange();
                       bar.repaint();
                   });
}

// Item ids are fixed: 1 to 3 are the actions, 4 the greyed version line, and the sizes come above
// 100. The callback relies on these ranges.
void PresetBar::showMenu()
{
    const auto userEntry = currentUserEntry();

    juce::PopupMenu menu;
    if (versionText.isNotEmpty())
    {
        menu.addItem (4, versionText, false);
        menu.addSeparator();
    }

    menu.addItem (1, "Save as...");
    if (userEntry)
        menu.addItem (2, "Delete " + quoted (userEntry->name));
    else
        menu.addItem (2, "Delete", false);
    menu.addItem (3, "Show presets folder");

    if (onSize)
    {
        juce::PopupMenu sizes;
        // The ids are 100 plus the percentage, giving 200, 225 and 250, which cannot collide with
        // the small action ids.
        for (const auto percent : { 100, 125, 150 })
            sizes.addItem (100 + percent, juce::String (percent) + "%", true, sizePercent == percent);
        menu.addSeparator();
        menu.addSubMenu ("Size", sizes);
    }

    showMenuAsync (menu, menuOptions (areasOf (zoneMenu).hit),
                   [safe = juce::Component::SafePointer<PresetBar> (this), userEntry] (int result)
                   {
                       if (safe == nullptr)
                           return;

                       auto& bar = *safe;
                       if (result == 1)
                       {
                           bar.saveAs();
                       }
                       else if (result == 2)
                       {
                           // This is the entry captured when the menu opened, so the preset
                           // deleted is the one the item named, whatever is current by now.
                           if (userEntry)
                               bar.confirmDelete (*userEntry);
                       }
                       else if (result == 3)
                       {
                           const auto folder = bar.presets.getUserFolder();
                           // The folder may not exist before the first save, and there would be
                           // nothing to show.
                           if (! folder.isDirectory())
                               folder.createDirectory();
                           if (bar.revealFolder)
                               bar.revealFolder (folder);
                       }
                       else if (result > 100)
                       {
                           // Stored before the hook runs; showMenu() ticks the matching size from
                           // it next time.
                           bar.sizePercent = result - 100;
                           if (bar.onSize)
                               bar.onSize (bar.sizePercent);
                       }
                   });
}

void PresetBar::saveAs()
{
    const auto userEntry = currentUserEntry();
    auto dialog = box ("Save preset", "Name for this preset:", juce::MessageBoxIconType::NoIcon, { "Save", "Cancel" });
    dialog.asksForName = true;
    // Offers the current user preset's name. Coming from a factory preset the field starts empty.
    dialog.initialName = userEntry ? userEntry->name : juce::String();

    showDialog (dialog,
                [safe = juce::Component::SafePointer<PresetBar> (this)] (int result, const juce::String& typedName)
                {
                    // Only the first button answers 1; Cancel and Escape give 0 and drop the typed
                    // name.
                    if (safe != nullptr && result == 1)
                        safe->saveNamed (typedName);
                });
}

void PresetBar::saveNamed (const juce::String& typedName)
{
    const auto target = presets.fileFor (typedName);

    if (target.existsAsFile() && ! PresetManager::isSameFile (target, presets.currentUserFile()))
    {
        showDialog (box ("Replace preset", quoted (target.getFileNameWithoutExtension()) + " already exists. Replace it?",
                         juce::MessageBoxIconType::QuestionIcon, { "Replace", "Cancel" }),
                    [safe = juce::Component::SafePointer<PresetBar> (this), typedName] (int result, const juce::String&)
                    {
                        if (safe == nullptr || result != 1)
                            return;
                        safe->report (safe->presets.save (typedName));
                        safe->repaint();
                    });
        return;
    }

    report (presets.save (typedName));
    repaint();
}

void PresetBar::confirmDelete (const PresetManager::Entry& entry)
{
    showDialog (box ("Delete preset", "Delete " + quoted (entry.name) + "? This can't be undone.",
                     juce::MessageBoxIconType::QuestionIcon, { "Delete", "Cancel" }),
                [safe = juce::Component::SafePointer<PresetBar> (this), entry] (int result, const juce::String&)
                {
                    if (safe == nullptr || result != 1)
                        return;

                    auto& bar = *safe;
                    const auto removed = bar.presets.remove (entry);
                    // Listeners hear of the deletion only if it worked; report() then speaks up
                    // only if it did not.
                    if (removed.wasOk() && bar.presets.onChange)
                        bar.presets.onChange();
                    bar.report (removed);
                    bar.repaint();
                });
}

void PresetBar::report (const juce::Result& result)
{
    // Success stays silent, so callers can pass on any result without checking it first.
    if (result.failed())
        showDialog (box ("Preset", result.getErrorMessage(), juce::MessageBoxIconType::WarningIcon, { "OK" }), nullptr);
}

void PresetBar::placeDialog (juce::Component& dialog, const juce::Component& host)
{
    const auto area = host.getLocalBounds();
    // Centred first and then held within the editor, which matters when the dialog is nearly as
    // large as the editor or larger.
    dialog.setBounds (dialog.getBounds().withCentre (area.getCentre()).constrainedWithin (area));
}

void PresetBar::showDialogNow (const Dialog& dialog, DialogCallback callback)
{
    // Inside the editor when the bar has one: centred on it whatever the window size, never over
    // the host's title bar, and the window already has the keyboard focus to give the name field.
    auto* host = getParentComponent();
    auto* associated = host != nullptr ? host : static_cast<juce::Component*> (this);

    std::unique_ptr<juce::AlertWindow> window;
    if (dialog.asksForName)
    {
        window = std::make_unique<NameDialog> (dialog.title, dialog.message, dialog.icon, associated);
        window->addTextEditor ("name", dialog.initialName);
        auto* field = window->getTextEditor ("name");
        // The field keeps its text in a value whose listeners hear of the first text in a later
        // message, and the field then puts that text back: whatever was typed before that message
        // was undone. They hear of it now.
        field->getTextValue().getValueSource().sendChangeMessage (true);
        // The framework puts its buttons first in the focus order; the name field goes first, so
        // the focus that the dialog takes as it opens lands there and typing fills it at once.
        field->setExplicitFocusOrder (1);
        window->addButton (dialog.buttons[0], 1, juce::KeyPress (juce::KeyPress::returnKey));
        window->addButton (dialog.buttons[1], 0, juce::KeyPress (juce::KeyPress::escapeKey));
    }
    else
    {
        // The framework's own message and OK/Cancel boxes: the first button answers 1 and the
        // second 0 (a lone button answers 0), with their usual keys.
        const auto numButtons = juce::jmin (dialog.buttons.size(), 2);
        window.reset (getLookAndFeel().createAlertWindow (dialog.title, dialog.message, dialog.buttons[0],
                                                          dialog.buttons[1], {}, dialog.icon, numButtons, associated));
    }

    if (host != nullptr)
    {
        host->addChildComponent (*window);
        window->sendLookAndFeelChange(); // lays it out again for the editor's width and look
        placeDialog (*window, *host);
    }

    const auto asksForName = dialog.asksForName;
    juce::Component::SafePointer<juce::AlertWindow> safeWindow (window.get());
    openDialogs.erase (std::remove (openDialogs.begin(), openDialogs.end(), nullptr), openDialogs.end());
    openDialogs.emplace_back (window.get());
    // The keyboard carries on from the control that opened the dialog.
    juce::Component::SafePointer<juce::Component> returnFocus (getCurrentlyFocusedComponent());
    // The modal manager deletes the window once the callback has read the typed name.
    window.release()->enterModalState (true,
                                       juce::ModalCallbackFunction::create (
                                           [safeWindow, returnFocus, callback, asksForName] (int result)
                                           {
                                               juce::String typed;
                                               if (asksForName && safeWindow != nullptr)
                                                   if (auto* field = safeWindow->getTextEditor ("name"))
                                                       typed = field->getText();
                                               // Before the answer, which may open the next dialog.
                                               if (returnFocus != nullptr && returnFocus->isShowing())
                                                   returnFocus->grabKeyboardFocus();
                                               if (callback)
                                                   callback (result, typed);
                                           }),
                                       true);
}

// A menu's answer comes in a message posted as it closes, which may wait behind others on a busy
// message thread; keys typed before it is dispatched went to the control that opened the menu,
// and so the first letters of a name typed straight after "Save as..." were lost (and Space
// opened the menu again). They are held until the answer has been acted on, then passed on.
void PresetBar::showFrameworkMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                   MenuCallback callback)
{
    if (awaitedAnswers++ == 0)
        keysBeforeAnswer = std::make_unique<KeyCatcher> (getParentComponent() != nullptr ? *getParentComponent() : *this);

    juce::PopupMenu (menu).showMenuAsync (options, [safe = juce::Component::SafePointer<PresetBar> (this), callback = std::move (callback)] (int result)
                                          {
        if (callback)
            callback (result);
        if (safe == nullptr || --safe->awaitedAnswers > 0)
            return;

        std::vector<juce::KeyPress> keys;
        if (safe->keysBeforeAnswer != nullptr)
            keys = std::move (safe->keysBeforeAnswer->keys);
        safe->keysBeforeAnswer.reset();
        safe->passOnKeysTypedAhead (keys); });
}

void PresetBar::passOnKeysTypedAhead (const std::vector<juce::KeyPress>& keys)
{
    // The name box takes the name typed ahead, as if typed now; with nothing up the keys go where
    // they were typed. A question never takes an answer typed before it was on screen.
    auto* modal = getCurrentlyModalComponent();
    if (modal != nullptr && dynamic_cast<NameDialog*> (modal) == nullptr)
        return;

    const juce::Component::SafePointer<PresetBar> safe (this);
    for (const auto& key : keys)
    {
        if (safe == nullptr)
            return;
        if (auto* peer = getPeer())
            peer->handleKeyPress (key);
    }
}

void PresetBar::globalFocusChanged (juce::Component* focused)
{
    // A window given the keyboard focus back hands it to whatever held it when the window lost
    // it. A pop-up menu picked with the mouse takes the window system's focus on the press and
    // returns it only after its item has opened a dialog here, so the control behind the dialog
    // would hold it and typing would never reach the name field. It goes back into the dialog, to
    // where the dialog put it on opening (the name field, selected).
    auto* modal = getCurrentlyModalComponent();
    // Focus inside the dialog is left alone. That also ends the loop, because the grab below
    // changes the focus and brings a second call here.
    if (focused == nullptr || modal == nullptr || modal == focused || modal->isParentOf (focused))
        return;
    // The listener hears of focus changes everywhere in the program, so it acts only for dialogs
    // this bar opened and leaves other modal components be.
    if (std::find (openDialogs.begin(), openDialogs.end(), modal) != openDialogs.end() && modal->isShowing())
        modal->grabKeyboardFocus();
}

// Creates a fresh overlay each time and fills it before sizing it, because setBounds() leads to
// the text layout, which reads the tips, sections and typeface.
void PresetBar::openTips()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;

    auto panel = std::make_unique<TipsPanel>();
    // Noted before the panel takes the focus, or it would name the panel itself.
    panel->returnFocus = getCurrentlyFocusedComponent();
    panel->typeface = typeface;
    panel->text.tips = tips;
    panel->text.sections = sections;
    panel->text.typeface = typeface;
    // Replacing the pointer deletes an earlier overlay, so at most one exists.
    tipsPanel = std::move (panel);

    const auto transform = getTransform();
    tipsPanel->setTransform (transform);
    // The panel shares the bar's transform, so its bounds are given in unscaled units. At a scale
    // of 1.5 a parent of 1500 x 900 becomes 1000 x 600, which the transform brings back to full
    // size.
    tipsPanel->setBounds (
        parent->getLocalBounds().toFloat().transformedBy (transform.inverted()).getSmallestIntegerContainer());

    tipsPanel->setVisible (true);
    parent->addChildComponent (tipsPanel.get());
    // Comes last, since a component can take the keyboard only once it is showing inside its
    // parent.
    tipsPanel->grabKeyboardFocus();
}
} // namespace quorvane::presets
