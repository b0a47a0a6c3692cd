#pragma once

#include "common/KeyboardFocus.h"
#include "presets/PresetManager.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane::presets
{
/** The strip above the faceplate: preset name with arrows, the preset list, SAVE, the options
    menu and the help button.

    Every menu and dialog is asynchronous and goes through `showMenuAsync` and `showDialog`, which
    the bar fills with the framework's own; their callbacks do nothing once the bar is gone. */
class PresetBar : public juce::Component,
                  public juce::Timer,
                  private juce::FocusChangeListener
{
public:
    struct Tip
    {
        juce::String label;
        juce::String text;
    };

    struct Section
    {
        juce::String title;
        std::vector<Tip> tips;
    };

    class HelpText;
    class TipsPanel;
    class Control;

    enum Zone
    {
        zoneNone = 0,
        zonePrevious = 1,
        zoneName = 2,
        zoneNext = 3,
        zoneSave = 4,
        zoneMenu = 5,
        zoneHelp = 6
    };

    /** A question or message box. A name field is shown when `asksForName` is set; the first
        button answers 1 and the second 0. */
    struct Dialog
    {
        juce::String title;
        juce::String message;
        juce::MessageBoxIconType icon = juce::MessageBoxIconType::NoIcon;
        juce::StringArray buttons;
        bool asksForName = false;
        juce::String initialName;
    };

    using MenuCallback = std::function<void (int result)>;
    using DialogCallback = std::function<void (int result, const juce::String& typedName)>;

    PresetBar (PresetManager& manager, juce::Typeface::Ptr faceplateTypeface);
    ~PresetBar() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;
    /** Screen readers hear the strip as "Presets" holding the current preset's name. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    /** Does what a click on a zone does: the mouse, and Space or Return on a strip control. */
    void activate (int zone);
    /** The current preset as screen readers hear it: its name, followed by ", modified" once
        the poll has seen an edit, or "No preset". */
    juce::String accessibleStatus() const;
    /** Puts a dialog shown inside `host` at its centre and within its bounds. */
    static void placeDialog (juce::Component& dialog, const juce::Component& host);
    /** The strip's controls, in Tab order. */
    const std::vector<std::unique_ptr<Control>>& getControls() const noexcept { return controls; }

    /** Where a zone lies for the bar's current size, in its own coordinates: what a click (and
        the hover colour) takes, what the keyboard's outline goes round, and where its sign is
        drawn. Empty for `zoneNone`. */
    struct ZoneAreas
    {
        juce::Rectangle<float> hit, outline, legend;
    };
    ZoneAreas areasOf (int zone) const;
    int zoneAt (juce::Point<float> position) const;
    std::optional<PresetManager::Entry> currentUserEntry() const;
    juce::PopupMenu::Options menuOptions (juce::Rectangle<float> area);
    void showList();
    void showMenu();
    void saveAs();
    void saveNamed (const juce::String& typedName);
    void confirmDelete (const PresetManager::Entry& entry);
    void report (const juce::Result& result);
    /** Opens the help overlay over the bar's parent (the "?" button does this). */
    void openTips();

    /** The name as the name box draws it: capitals, " *" once the poll has seen a change, or a
        dash when there is no current preset. */
    juce::String displayedName() const;
    /** The category tag drawn before a factory preset's name, or empty. */
    juce::String categoryTag() const;
    juce::Rectangle<float> nameBox() const;
    juce::Font font (float pointHeight, float kerning = 0.0f) const;

    std::function<void (int)> onSize;
    int sizePercent = 100;
    std::vector<Tip> tips;
    std::vector<Section> sections;
    PresetManager& presets;
    juce::Typeface::Ptr typeface;
    juce::String versionText;
    std::unique_ptr<TipsPanel> tipsPanel;
    bool shownModified = false;
    juce::String shownName;

    /** Shows a menu; the framework's own by default, whose answer comes in a later message. */
    std::function<void (const juce::PopupMenu&, const juce::PopupMenu::Options&, MenuCallback)> showMenuAsync;
    std::function<void (const Dialog&, DialogCallback)> showDialog;
    /** Opens a folder in the desktop's file browser; quietly does nothing without a desktop. */
    std::function<void (const juce::File&)> revealFolder;

    /** Whether a menu has been shown whose answer has not been acted on yet. */
    bool awaitsMenuAnswer() const noexcept { return awaitedAnswers > 0; }

private:
    class KeyCatcher;

    std::vector<std::unique_ptr<Control>> controls;
    /** Menus of the framework's shown and not yet answered, and the keys typed meanwhile. */
    int awaitedAnswers = 0;
    std::unique_ptr<KeyCatcher> keysBeforeAnswer;
    /** Dialogs this bar opened that are still up; they go with the bar (see the destructor). */
    std::vector<juce::Component::SafePointer<juce::Component>> openDialogs;

    juce::String currentCategory() const;
    void showDialogNow (const Dialog& dialog, DialogCallback callback);
    void showFrameworkMenu (const juce::PopupMenu& menu, const juce::PopupMenu::Options& options, MenuCallback callback);
    void passOnKeysTypedAhead (const std::vector<juce::KeyPress>& keys);
    void globalFocusChanged (juce::Component* focused) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

/** One of the strip's controls as the keyboard and screen readers know it: a Tab stop over its
    zone that acts like a click there on Space or Return, outlined while the Tab key has put the
    focus on it. The bar still paints the control and takes the mouse. */
class PresetBar::Control : public juce::Component
{
public:
    Control (PresetBar& owner, int zone, const juce::String& title, const juce::String& description);

    bool keyPressed (const juce::KeyPress&) override;
    void focusGained (FocusChangeType) override;
    void focusLost (FocusChangeType) override;
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    bool isShowingFocusRing() const { return focusRing.isShowing (*this); }

    const int zone;

private:
    PresetBar& bar;
    quorvane::focus::Ring focusRing;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Control)
};
} // namespace quorvane::presets
