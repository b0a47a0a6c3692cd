// The faceplate worked from the keyboard and through the framework's accessibility interfaces,
// with the editor in a real window on the test display and keys delivered through its peer.

#include "editor/EditorTestSupport.h"
#include "editor/PointerAndKeys.h"
#include "presets/PresetBarSupport.h"

using namespace quorvane::test;
using quorvane::presets::PresetBar;

namespace
{
// The expected focus order, which also sets how many Tabs make one round. The first six belong to
// the preset strip. The rest go by rows from top to bottom and left to right within a row: the
// Power lever, the upper knobs with the sync lever between Shape and Speed, the lower knobs, and
// the In button last. The mixed spelling is real: levers and the button carry their parameter's
// name as title.
const juce::StringArray tabOrder { "Previous preset", "Preset", "Next preset", "Save preset", "Preset options", "Help",
                                   "masterBypass", "Tremolo Crossover", "Tremolo Shape", "tremoloSync",
                                   "Tremolo Speed", "Tremolo Stereo", "Tremolo Drive", "Tremolo Balance",
                                   "Tremolo Depth", "Output", "tremoloOn" };

const juce::KeyPress tab (juce::KeyPress::tabKey);
const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress space (juce::KeyPress::spaceKey);
const juce::KeyPress returnKey (juce::KeyPress::returnKey);
const juce::KeyPress escape (juce::KeyPress::escapeKey);

juce::Component* focused() { return juce::Component::getCurrentlyFocusedComponent(); }

// Gives a readable word when nothing has the focus, so a failed comparison prints it instead of
// the test crashing on a null pointer.
juce::String focusedTitle() { return focused() != nullptr ? focused()->getTitle() : juce::String ("(nothing)"); }

/** Whether a control draws its focus outline now. */
bool showsFocus (juce::Component* c)
{
    // A knob has to hold the focus itself as well; the false excludes focus held by one of its
    // children. A null argument fails each cast in turn and ends at false.
    if (auto* k = dynamic_cast<FaceplateKnob*> (c))
        return k->isShowingFocusRing() && k->hasKeyboardFocus (false);
    if (auto* s = dynamic_cast<ChromeSwitch*> (c))
        return s->isShowingFocusRing();
    if (auto* b = dynamic_cast<InButton*> (c))
        return b->isShowingFocusRing();
    if (auto* control = dynamic_cast<PresetBar::Control*> (c))
        return control->isShowingFocusRing();
    return false;
}

class KeyboardTest : public EditorTest
{
protected:
    // The folder that userFile looks in, so that tests can see on disk what was saved.
    TempPresetRoot root;

    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        EXPECT_TRUE (pumpPosted()) << "waited for the cancelled dialogs to go";
        EditorTest::TearDown();
    }

    /** The editor inside a host's window on the test display, holding the keyboard focus as
        after a click on the window's title bar. */
    QuorvaneEffectsAudioProcessorEditor& openOnScreen()
    {
        open();
        // The window is 30 higher than the editor, which is then placed 30 down. The strip left on
        // top stands in for the host's own area and holds its button.
        hostWindow.setBounds (30, 30, editor->getWidth(), editor->getHeight() + 30);
        hostButton.setBounds (5, 5, 60, 20);
        hostWindow.addAndMakeVisible (hostButton);
        editor->setTopLeftPosition (0, 30);
        hostWindow.addAndMakeVisible (*editor);
        // Only from here on does the window have a peer, which the wait for the focus and the key
        // presses rely on.
        hostWindow.addToDesktop (0);
        hostWindow.setVisible (true);
        hostWindow.toFront (true);
        // The outcome is not checked here; the test of the Tab order asserts it and reports a
        // display that gives no focus.
        pumpUntil ([this] { return editor->getPeer()->isFocused(); });
        // The window system's note that the window has the focus can wait in the client
        // library's queue, unread, until something else comes in; a nudge of the pointer (over
        // the host's own strip) brings it in now rather than in the middle of the test.
        if (quorvane::test::xinput::available())
        {
            // The offset of (100, 10) is right of the button, which ends at x 65, and above the
            // editor, which starts at y 30. The pointer therefore comes to rest over no control.
            const auto spot = hostWindow.getScreenPosition() + juce::Point<int> (100, 10);
            quorvane::test::xinput::moveTo (spot.x, spot.y);
        }
        pumpMessages (100);
        // The focus goes to the editor itself, not to a control in it, so the first Tab starts
        // from a known place.
        editor->grabKeyboardFocus();
        return *editor;
    }

    // Adding a child takes no ownership: the window merely shows the editor, which the fixture
    // holds by its own pointer. Resetting that pointer closes the editor while the window stays.
    juce::Component hostWindow;
    juce::TextButton hostButton { "Options" }; // one of the host's own, as the Standalone's window has

    void press (const juce::KeyPress& key)
    {
        editor->getPeer()->handleKeyPress (key);
        ASSERT_TRUE (pumpPosted()) << "waited for what the key set off";
    }

    /** Tabs round until a control with this title holds the focus. */
    juce::Component& tabTo (const juce::String& title)
    {
        // Presses nothing if the control already has the focus, and then does not bring up an
        // outline either. The limit is two full rounds, 34 presses, so a title that cannot be
        // reached ends in the exception below instead of an endless loop.
        for (int i = 0; i < 2 * tabOrder.size() && focusedTitle() != title; ++i)
            press (tab);
        // An exception because the method returns a reference, and the ASSERT_ macros work only in
        // functions returning void.
        if (focusedTitle() != title)
            throw std::runtime_error (("cannot tab to " + title).toStdString());
        return *focused();
    }

    // Returns the first visible alert window among the editor's direct children, or null. A dialog
    // that is hidden but not yet deleted is passed over here, while dialogsGone still counts it.
    // The pointer is good only until the dialog is dismissed.
    juce::AlertWindow* openDialog()
    {
        for (auto* child : editor->getChildren())
            if (auto* dialog = dynamic_cast<juce::AlertWindow*> (child); dialog != nullptr && dialog->isVisible())
                return dialog;
        return nullptr;
    }

    /** Waits until no dialog is left in the editor: its answer has been acted on and it is deleted. */
    bool dialogsGone()
    {
        // The answer is handled asynchronously, so the children are looked up afresh on each try.
        // Callers check the result, as waiting can run out.
        return pumpUntil ([this]
        {
            const auto& children = editor->getChildren();
            return std::none_of (children.begin(), children.end(),
                                 [] (auto* c) { return dynamic_cast<juce::AlertWindow*> (c) != nullptr; });
        });
    }

    /** A strip control by its title. */
    PresetBar::Control& control (const juce::String& title)
    {
        // Matches the title exactly and throws when there is none, since a reference cannot say
        // "not found".
        for (auto& c : editor->getPresetBar().getControls())
            if (c->getTitle() == title)
                return *c;
        throw std::runtime_error (("no control " + title).toStdString());
    }

    /** An item of an open pop-up menu, by its text. */
    static juce::Component* menuItem (const juce::String& text)
    {
        // Held in a named std::function because the lambda has to call itself, which it does
        // through the captured reference.
        std::function<juce::Component* (juce::Component&)> find = [&] (juce::Component& c) -> juce::Component*
        {
            // Recognises an item by what its accessibility handler reports, so the test needs no
            // knowledge of the menu's own component classes. A match that is not showing yet gives
            // null, which lets a caller poll until it can be clicked.
            if (auto* handler = c.getAccessibilityHandler();
                handler != nullptr && handler->getRole() == juce::AccessibilityRole::menuItem && handler->getTitle() == text)
                return c.isShowing() ? &c : nullptr;
            for (auto* child : c.getChildren())
                if (auto* found = find (*child))
                    return found;
            return nullptr;
        };
        // Pop-up menus are windows of their own on the desktop, not children of the editor, so the
        // search has to start from the desktop's list.
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* found = find (*desktop.getComponent (i)))
                return found;
        return nullptr;
    }

    /** A click through the window system, the button held about as long as a hand holds it:
        long enough for a pop-up menu, which reads the button on a timer, to see it down, and
        short enough not to count as a drag. */
    static void clickOn (const juce::Component& c)
    {
        namespace xinput = quorvane::test::xinput;
        // Screen coordinates, because the pointer is moved by the window system and not inside a
        // component.
        const auto centre = c.getScreenBounds().getCentre();
        xinput::moveTo (centre.x, centre.y);
        pumpMessages (50);
        xinput::leftButton (true);
        pumpMessages (120);
        xinput::leftButton (false);
        pumpMessages (20);
    }

    juce::String currentPreset()
    {
        return processor.presetManager.getCurrentName();
    }

    // Only builds the path, so tests can also use it to show that a file does not exist.
    juce::File userFile (const juce::String& name) const
    {
        return root.folder ("Quorvane Harmonic Tremolo").getChildFile (name + quorvane::presets::PresetManager::fileExtension);
    }
};
} // namespace

TEST_F (KeyboardTest, TabWalksTheStripThenTheFaceplateInReadingOrderShowingTheFocus)
{
    openOnScreen();
    ASSERT_TRUE (editor->getPeer()->isFocused()) << "the test display gave the window no focus";
    // The false means the editor itself and not a child: with a control already focused, the list
    // below would start in the wrong place.
    ASSERT_TRUE (editor->hasKeyboardFocus (false)) << "nothing inside is chosen before the first Tab";

    // Titles are gathered first and compared as whole lists, so a failure shows the complete order
    // rather than the first difference.
    juce::StringArray forwards, withoutOutline;
    for (int i = 0; i < tabOrder.size(); ++i)
    {
        press (tab);
        forwards.add (focusedTitle());
        if (! showsFocus (focused()))
            withoutOutline.add (focusedTitle());
    }
    EXPECT_EQ (forwards, tabOrder);
    EXPECT_TRUE (withoutOutline.isEmpty()) << withoutOutline.joinIntoString (", ");

    // One Tab more than there are controls, which also leaves the focus on the first one for the
    // way back.
    press (tab);
    EXPECT_EQ (focusedTitle(), tabOrder[0]) << "Tab wraps round inside the editor";

    juce::StringArray backwards;
    for (int i = 0; i < tabOrder.size(); ++i)
    {
        press (shiftTab);
        // The first Shift+Tab wraps from the first control to the last, and the seventeenth
        // returns to the first. Inserting each title at the front turns that walk round, so the
        // result can be compared with tabOrder directly.
        backwards.insert (0, focusedTitle());
        EXPECT_TRUE (showsFocus (focused())) << focusedTitle();
    }
    EXPECT_EQ (backwards, tabOrder);

    // Shift+Tab from the editor itself enters at the far end; so does a Tab that only the host's
    // window hears, nothing holding the focus (as in a window just opened).
    editor->grabKeyboardFocus();
    // Together with the two cases below this covers three starting points outside the controls:
    // the editor, nothing at all, and a component of the host.
    press (shiftTab);
    EXPECT_EQ (focusedTitle(), "tremoloOn");
    juce::Component::unfocusAllComponents();
    press (tab);
    EXPECT_EQ (focusedTitle(), tabOrder[0]);
    EXPECT_TRUE (showsFocus (focused()));
    // The button is a sibling of the editor, so this Tab has to cross from the host's part of the
    // window into the editor.
    hostButton.grabKeyboardFocus();
    press (tab);
    EXPECT_EQ (focusedTitle(), tabOrder[0]) << "from the host's own button";

    // A click leaves no outline.
    auto& depth = knob ("tremoloDepth");
    // Calls the handler with the mouse as cause instead of clicking. What is tested is that the
    // cause decides about the outline, not that a click moves the focus.
    depth.focusGained (juce::Component::focusChangedByMouseClick);
    EXPECT_FALSE (depth.isShowingFocusRing());
}

TEST_F (KeyboardTest, SpaceAndReturnPressTheFocusedLeverOrButton)
{
    openOnScreen();
    struct Case
    {
        const char* title;
        const char* param;
    } cases[] { { "tremoloSync", "tremoloSync" }, { "tremoloOn", "tremoloOn" }, { "masterBypass", "masterBypass" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        auto* control = dynamic_cast<juce::Button*> (&tabTo (c.title));
        ASSERT_NE (control, nullptr);
        // The pair settled in the processor shows on the faceplate at the editor's next tick; a
        // key pressed before it would turn over what the control showed until then.
        ASSERT_TRUE (pumpUntil ([&] { return control->getToggleState() == (plain (processor, c.param) >= 0.5f); }))
            << "the faceplate shows the value";
        GestureCounter gestures (param (processor, c.param));
        const auto before = plain (processor, c.param);

        press (space);
        EXPECT_EQ (plain (processor, c.param), 1.0f - before);
        press (returnKey);
        EXPECT_EQ (plain (processor, c.param), before);
        EXPECT_EQ (gestures.begins, 2);
        EXPECT_EQ (gestures.ends, 2);
        ASSERT_TRUE (pumpUntil ([this] { return plain (processor, "tremoloOn") != plain (processor, "masterBypass"); }))
            << "IN and POWER settle as a pair again";
    }

    // The knobs keep their own keys: arrows turn them, Space does nothing.
    tabTo ("Tremolo Depth");
    press (space);
    EXPECT_EQ (plain (processor, "tremoloDepth"), 60.0f);
    press (juce::KeyPress (juce::KeyPress::upKey));
    EXPECT_EQ (plain (processor, "tremoloDepth"), 62.0f);
}

TEST_F (KeyboardTest, SpaceAndReturnPressTheStripsControls)
{
    openOnScreen();
    auto& bar = editor->getPresetBar();
    // Gathers the menus and dialogs the strip asks for, so the test can count them and read their
    // content.
    BarSeams seams (bar);
    // Index 2 is "Slow Pulse", with "Fast Shimmer" after it, so one step forward and one step back
    // ends where it began.
    processor.presetManager.loadFactory (2);

    tabTo ("Next preset");
    press (space);
    EXPECT_EQ (currentPreset(), "Fast Shimmer");
    tabTo ("Previous preset");
    press (returnKey);
    EXPECT_EQ (currentPreset(), "Slow Pulse");

    tabTo ("Preset");
    press (space);
    // Stops the test on a wrong count because back() on an empty list is undefined.
    ASSERT_EQ (seams.menus.size(), 1u);
    EXPECT_EQ (describe (seams.menus.back().menu)[0], "[Factory presets]");

    tabTo ("Save preset");
    // Space and Return take turns from control to control, so both keys are tried across the
    // strip.
    press (returnKey);
    ASSERT_EQ (seams.dialogs.size(), 1u);
    EXPECT_EQ (seams.dialogs.back().dialog.title, "Save preset");

    tabTo ("Preset options");
    press (space);
    ASSERT_EQ (seams.menus.size(), 2u);
    EXPECT_TRUE (describe (seams.menus.back().menu).contains ("1 Save as..."));

    tabTo ("Help");
    press (returnKey);
    // The panel is dereferenced from here on, even after Escape: closing hides it and does not
    // delete it.
    ASSERT_NE (bar.tipsPanel, nullptr);
    EXPECT_TRUE (bar.tipsPanel->isShowing());
    EXPECT_TRUE (bar.tipsPanel->hasKeyboardFocus (false));
    press (tab);
    EXPECT_TRUE (bar.tipsPanel->hasKeyboardFocus (false)) << "Tab stays on the overlay while it is open";
    press (escape);
    EXPECT_FALSE (bar.tipsPanel->isVisible());
    EXPECT_EQ (focusedTitle(), "Help") << "the keyboard carries on from the help button";
}

TEST_F (KeyboardTest, FocusComesBackOutlinedWhereTheKeyboardOpenedADialogOrTheHelp)
{
    openOnScreen();
    auto& bar = editor->getPresetBar();
    const juce::KeyPress down (juce::KeyPress::downKey);

    struct Case
    {
        const char* control;
        // Expected both before and after the dialog: returning focus must neither lose an outline
        // nor add one.
        bool tabbedTo; // else the focus was put there without the keyboard, and shows no outline
        std::function<void()> openAndClose;
    };
    // The steps are void lambdas, so a failed ASSERT_ inside one ends only that lambda and the
    // checks in the loop still run.
    const Case cases[] {
        { "Save preset", true, [&] { press (space); ASSERT_NE (openDialog(), nullptr); press (escape); } },
        { "Preset options", true, [&]
          {
              // This route passes through a menu. The menu and then the dialog appear some time
              // after the key, so each is waited for before the next key is sent.
              press (returnKey);
              ASSERT_TRUE (pumpUntil ([] { return menuItem ("Save as...") != nullptr; }));
              press (down);
              press (returnKey);
              ASSERT_TRUE (pumpUntil ([this] { return openDialog() != nullptr; }));
              press (escape);
          } },
        { "Help", true, [&] { press (returnKey); ASSERT_TRUE (bar.tipsPanel != nullptr && bar.tipsPanel->isShowing()); press (escape); } },
        { "Save preset", false, [&] { press (returnKey); ASSERT_NE (openDialog(), nullptr); press (escape); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.control) + (c.tabbedTo ? "" : ", not tabbed to"));
        // Tabbing brings up the outline, while taking the focus directly does not. The last case
        // can reuse "Save preset" because the focus is on "Help" by then, so it really moves.
        if (c.tabbedTo)
            tabTo (c.control);
        else
            control (c.control).grabKeyboardFocus();
        // Confirms the starting state; otherwise the comparison after closing would prove nothing.
        ASSERT_EQ (showsFocus (focused()), c.tabbedTo);

        c.openAndClose();
        // The focus returns as part of closing, so the dialog has to be gone before the title is
        // read.
        EXPECT_TRUE (dialogsGone());
        EXPECT_EQ (focusedTitle(), c.control);
        EXPECT_EQ (showsFocus (focused()), c.tabbedTo);
    }
}

TEST_F (KeyboardTest, DialogsOpenCentredInsideTheEditorAtEverySize)
{
    openOnScreen();
    auto& bar = editor->getPresetBar();
    // Saving over "Other" and deleting "Mine" both need a preset that exists, or those two dialogs
    // would have nothing to ask about.
    ASSERT_TRUE (processor.presetManager.save ("Other").wasOk());
    ASSERT_TRUE (processor.presetManager.save ("Mine").wasOk());

    struct Kind
    {
        const char* title;
        std::function<void()> open;
    };
    // Opens the four dialogs by calling the strip directly, as the keys and clicks that lead to
    // them have tests of their own.
    const Kind kinds[] {
        { "Save preset", [&] { bar.saveAs(); } },
        { "Replace preset", [&] { bar.saveNamed ("Other"); } },
        { "Delete preset", [&] { bar.confirmDelete ({ "Mine", -1, userFile ("Mine"), "User" }); } },
        { "Preset", [&] { bar.report (juce::Result::fail ("Please give the preset a name.")); } },
    };

    for (const auto percent : quorvane::window::choices)
    {
        // The width is 12 per percent and the height keeps the ratio 774 to 1600. A percent of
        // 200, for instance, would give 2400 by 1161.
        const auto width = juce::roundToInt ((float) percent * 12.0f);
        editor->setSize (width, juce::roundToInt ((float) width * 774.0f / 1600.0f));
        for (const auto& kind : kinds)
        {
            SCOPED_TRACE (juce::String (percent) + "% " + kind.title);
            kind.open();
            ASSERT_TRUE (pumpUntil ([this] { return openDialog() != nullptr; }));
            auto* dialog = openDialog();
            ASSERT_NE (dialog, nullptr);
            EXPECT_EQ (dialog->getName(), kind.title);
            EXPECT_EQ (dialog->getParentComponent(), editor.get()) << "drawn inside the editor, not over the host";
            // The dialog has to leave at least 12 free on every side, which is hardest at the
            // smallest size.
            EXPECT_TRUE (editor->getLocalBounds().reduced (12).contains (dialog->getBounds()))
                << dialog->getBounds().toString() << " in " << editor->getLocalBounds().toString();
            // Halving odd sizes can put the two centres one pixel apart.
            EXPECT_LE (dialog->getBounds().getCentre().getDistanceFrom (editor->getLocalBounds().getCentre()), 1);
            EXPECT_TRUE (dialog->isCurrentlyModal());

            // Resizing the window under an open dialog keeps it centred.
            editor->setSize (1000, 484);
            EXPECT_LE (dialog->getBounds().getCentre().getDistanceFrom (editor->getLocalBounds().getCentre()), 1);
            // Back to the size under test, because the next kind of dialog opens at it.
            editor->setSize (width, juce::roundToInt ((float) width * 774.0f / 1600.0f));

            dialog->exitModalState (0);
            // Each dialog has to be deleted before the next one opens, so that openDialog cannot
            // pick up the old one.
            EXPECT_TRUE (dialogsGone());
        }
    }
    EXPECT_TRUE (userFile ("Mine").existsAsFile()) << "every dialog was cancelled";
}

TEST_F (KeyboardTest, ClosingTheWindowWithADialogOpenLeavesNothingModal)
{
    openOnScreen();
    editor->getPresetBar().saveAs();
    ASSERT_TRUE (pumpPosted()) << "waited for the dialog to open";
    juce::Component::SafePointer<juce::Component> dialog (openDialog());
    ASSERT_NE (dialog, nullptr);

    editor.reset();
    EXPECT_TRUE (pumpPosted()) << "waited for what closing the window set off";
    EXPECT_EQ (juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
    EXPECT_EQ (dialog, nullptr) << "the dialog went with the editor";
    EXPECT_FALSE (root.folder ("Quorvane Harmonic Tremolo").exists()) << "nothing was saved";
}

TEST_F (KeyboardTest, SaveDialogTakesTypingAtOnceReturnSavesEscapeCancels)
{
    openOnScreen();
    processor.presetManager.loadFactory (1);

    tabTo ("Save preset");
    press (space);
    auto* dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    auto* field = dialog->getTextEditor ("name");
    ASSERT_NE (field, nullptr);
    EXPECT_TRUE (field->hasKeyboardFocus (false)) << "focused as the dialog opens";

    for (auto c : juce::String ("Blue Hour"))
        press (juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), {}, c));
    EXPECT_EQ (field->getText(), "Blue Hour");
    press (returnKey);
    EXPECT_TRUE (dialogsGone());
    EXPECT_TRUE (userFile ("Blue Hour").existsAsFile());
    EXPECT_EQ (currentPreset(), "Blue Hour");
    EXPECT_EQ (focusedTitle(), "Save preset") << "the keyboard carries on from where the dialog was opened";

    // "Save as..." offers the current name selected, so typing replaces it; Escape keeps nothing.
    editor->getPresetBar().saveAs();
    ASSERT_TRUE (pumpPosted()) << "waited for the field's own asynchronous copy of its first text, which lands before any key";
    dialog = openDialog();
    ASSERT_NE (dialog, nullptr);
    field = dialog->getTextEditor ("name");
    EXPECT_TRUE (field->hasKeyboardFocus (false));
    press (juce::KeyPress ('R', {}, 'R'));
    EXPECT_EQ (field->getText(), "R");
    press (escape);
    EXPECT_TRUE (dialogsGone());
    EXPECT_FALSE (userFile ("R").exists());
    EXPECT_EQ (currentPreset(), "Blue Hour");
}

TEST_F (KeyboardTest, SaveAsPickedWithTheMouseTakesTypingAndReturnSavesUnderTheTypedName)
{
    namespace xinput = quorvane::test::xinput;
    // Leaves the test before anything is opened. The clicks and the typing below need real events
    // from the window system, which key presses sent through the peer cannot replace.
    if (! xinput::available())
        GTEST_SKIP() << "the display has no test extension for real clicks";

    openOnScreen();
    ASSERT_TRUE (processor.presetManager.save ("My Tone").wasOk());

    struct Case
    {
        const char* offered;
        const char* typed;
        bool pointerMovesFirst;
    };
    // Typed at once, the window system's late news that the editor's window has the focus again
    // comes in with the first key; after the hand has moved the pointer, it comes in before.
    const Case cases[] { { "My Tone", "Second", false }, { "Second", "Third", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        const auto offered = userFile (c.offered).loadFileAsString();
        // Changes the sound before each save. Without it, a save that wrongly went to the offered
        // preset would write the same content again, and the comparison of the file at the end
        // would not notice.
        setPlain (processor, "tremoloDepth", plain (processor, "tremoloDepth") + 10.0f);

        // The window system's own clicks: the pop-up menu's window takes the focus on the press,
        // and the editor's window has it back only after the item has opened the dialog.
        clickOn (control ("Preset options"));
        juce::Component* item = nullptr;
        ASSERT_TRUE (pumpUntil ([&] { return (item = menuItem ("Save as...")) != nullptr; }));
        pumpMessages (300); // a menu takes no click in its first 250 ms
        clickOn (*item);
        ASSERT_TRUE (pumpUntil ([this] { return openDialog() != nullptr; }));
        auto* field = openDialog()->getTextEditor ("name");
        ASSERT_NE (field, nullptr);
        EXPECT_EQ (field->getText(), c.offered);

        if (c.pointerMovesFirst)
        {
            const auto spot = editor->getScreenBounds().getCentre();
            xinput::moveTo (spot.x, spot.y);
            pumpMessages (100); // the focus news, and the strip's answer to it
            EXPECT_TRUE (field->hasKeyboardFocus (false));
            // The selection must cover the whole name even after the focus has left and come back,
            // or typing would add to the name instead of replacing it.
            EXPECT_EQ (field->getHighlightedRegion(), juce::Range<int> (0, field->getTotalNumChars()));
        }

        xinput::type (c.typed);
        // The keys travel through the window system and arrive later. The result is left unused
        // because the next line compares the same text and shows what did arrive.
        pumpUntil ([&] { return field->getText() == c.typed; }, 2000);
        EXPECT_EQ (field->getText(), c.typed) << "typing replaces the offered name";
        xinput::press ("Return");
        EXPECT_TRUE (dialogsGone());
        EXPECT_TRUE (userFile (c.typed).existsAsFile());
        EXPECT_EQ (currentPreset(), c.typed);
        // Compares the content and not merely the file's existence, which an overwrite would leave
        // intact.
        EXPECT_EQ (userFile (c.offered).loadFileAsString(), offered) << "the preset the field offered is left as it was";
    }
}

TEST_F (KeyboardTest, KeysTypedBeforeAMenusAnswerReachTheNameBoxButNeverAnswerAQuestion)
{
    openOnScreen();
    ASSERT_TRUE (processor.presetManager.save ("Mine").wasOk());
    auto* peer = editor->getPeer();
    const juce::KeyPress down (juce::KeyPress::downKey);

    // A menu's answer comes in a message of its own, which a busy message thread may dispatch
    // only after the keys typed next; here every key comes before any message is dispatched.
    const auto chooseAndTypeAhead = [&] (int downs, const juce::String& typed)
    {
        tabTo ("Preset options");
        press (returnKey);
        ASSERT_TRUE (pumpUntil ([] { return menuItem ("Save as...") != nullptr; }));
        for (int i = 0; i < downs; ++i)
            press (down);
        peer->handleKeyPress (returnKey);
        for (auto c : typed)
            peer->handleKeyPress (c == '\n' ? returnKey : juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), {}, c));
    };

    chooseAndTypeAhead (1, "Key Saved\n");
    EXPECT_TRUE (pumpUntil ([this] { return currentPreset() == "Key Saved"; }))
        << "every letter, the space and Return reached the name box; current: " << currentPreset();
    EXPECT_TRUE (dialogsGone());
    EXPECT_TRUE (userFile ("Key Saved").existsAsFile());
    EXPECT_EQ (focusedTitle(), "Preset options");
    EXPECT_EQ (menuItem ("Save as..."), nullptr) << "the space did not open the menu again";

    // Typed before the message loop has run since the box opened, the name stays over the one the
    // box offered (the field's first text used to come back in a message of its own).
    editor->getPresetBar().saveAs();
    ASSERT_NE (openDialog(), nullptr);
    for (auto c : juce::String ("Quick"))
        peer->handleKeyPress (juce::KeyPress ((int) juce::CharacterFunctions::toUpperCase (c), {}, c));
    auto dispatched = false; // messages run in order: once this one has, every earlier one has
    juce::MessageManager::callAsync ([&dispatched] { dispatched = true; });
    ASSERT_TRUE (pumpUntil ([&dispatched] { return dispatched; }));
    EXPECT_EQ (openDialog()->getTextEditor ("name")->getText(), "Quick");
    press (escape);
    EXPECT_TRUE (dialogsGone());

    chooseAndTypeAhead (2, "\n");
    ASSERT_TRUE (pumpUntil ([this] { return openDialog() != nullptr; }));
    EXPECT_EQ (openDialog()->getName(), "Delete preset");
    pumpMessages (50);
    ASSERT_NE (openDialog(), nullptr) << "a Return typed before the question does not answer it";
    press (escape);
    EXPECT_TRUE (dialogsGone());
    EXPECT_TRUE (userFile ("Key Saved").existsAsFile());

    // With no dialog to take them, keys typed ahead go where they were typed.
    tabTo ("Preset options");
    press (returnKey);
    ASSERT_TRUE (pumpUntil ([] { return menuItem ("Save as...") != nullptr; }));
    peer->handleKeyPress (escape);
    peer->handleKeyPress (tab);
    ASSERT_TRUE (pumpUntil ([] { return focusedTitle() == "Help"; }));
}

TEST_F (KeyboardTest, ScreenReadersHearRoleTitleLegendAndHostValueOfEveryControl)
{
    // Set before the editor opens, so that Shape reads as a name: 50 is "Triangle". The other
    // knobs are read at the values they start with.
    setPlain (processor, "tremoloShape", 50.0f);
    openOnScreen();

    // The first field finds the knob and the others are what a screen reader is told. They differ
    // on purpose in places: tremoloStereo is described as "Width", and outputGain is titled
    // "Output".
    struct Case
    {
        const char* layoutParam;
        const char* title;
        const char* description;
        const char* value;
    } cases[] {
        { "tremoloSpeed", "Tremolo Speed", "Speed", "4.00 Hz" },
        { "tremoloDepth", "Tremolo Depth", "Depth", "60 %" },
        { "tremoloShape", "Tremolo Shape", "Shape", "Triangle" },
        { "tremoloCrossover", "Tremolo Crossover", "Crossover", "900 Hz" },
        { "tremoloBalance", "Tremolo Balance", "Balance", "Centre" },
        { "tremoloDrive", "Tremolo Drive", "Drive", "0 %" },
        { "tremoloStereo", "Tremolo Stereo", "Width", "0 %" },
        { "outputGain", "Output", "Level", "0.0 dB" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.layoutParam);
        auto* handler = knob (c.layoutParam).getAccessibilityHandler();
        // JUCE gives a component no handler while it has no native window, which is why this test
        // needs the editor on screen.
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::slider);
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getDescription(), c.description);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), c.value);
    }

    struct Toggle
    {
        // Borrowed from the editor and valid only while it is open.
        juce::Component* widget;
        const char* param;
        const char* description;
    } toggles[] {
        { &lever ("masterBypass"), "masterBypass", "Power: on or off (its value is the bypass: On means power off)" },
        { &lever ("tremoloSync"), "tremoloSync", "Tempo: free or sync" },
        { editor->getInButtons().front().get(), "tremoloOn", "In: the tremolo in or out" },
    };
    for (const auto& t : toggles)
    {
        SCOPED_TRACE (t.param);
        auto* handler = t.widget->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::toggleButton);
        EXPECT_EQ (handler->getTitle(), t.param);
        EXPECT_EQ (handler->getDescription(), t.description);
        ASSERT_NE (handler->getValueInterface(), nullptr);
        // Compared with the parameter's own text rather than a literal, so the control and the
        // host must use the same words for a state.
        EXPECT_EQ (handler->getValueInterface()->getCurrentValueAsString(), param (processor, t.param).getCurrentValueAsText());
    }
}

TEST_F (KeyboardTest, ChangesThroughTheAccessibilityInterfacesAreGestures)
{
    openOnScreen();

    auto& crossover = knob ("tremoloCrossover");
    {
        // The block gives each change a counter of its own, so every count starts from 0.
        GestureCounter gestures (param (processor, "tremoloCrossover"));
        // Set in the parameter's own units. The value is kept exactly, at 1234, while the spoken
        // text is rounded to "1.2 kHz".
        crossover.getAccessibilityHandler()->getValueInterface()->setValue (1234.0);
        EXPECT_EQ (plain (processor, "tremoloCrossover"), 1234.0f);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (crossover.getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString(), "1.2 kHz");
    }

    // The speed knob on its note scale is the note, named and read as one.
    setPlain (processor, "tremoloSync", 1.0f);
    // Called by hand so the knob takes up the new sync state now, without waiting for the timer.
    // With tremoloSync at 1 the knob stands for tremoloNote, and its title, description and value
    // change together.
    editor->timerCallback();
    auto* speed = knob ("tremoloSpeed").getAccessibilityHandler();
    EXPECT_EQ (speed->getTitle(), "Tremolo Note");
    EXPECT_EQ (speed->getDescription(), "Speed: note value");
    EXPECT_EQ (speed->getValueInterface()->getCurrentValueAsString(), "1/8");
    {
        GestureCounter gestures (param (processor, "tremoloNote"));
        // Set by its text this time: "1/4" is found among the note names and becomes the plain
        // value 5.
        speed->getValueInterface()->setValueAsString ("1/4");
        EXPECT_EQ (plain (processor, "tremoloNote"), 5.0f);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (speed->getValueInterface()->getCurrentValueAsString(), "1/4");
    }

    {
        GestureCounter gestures (param (processor, "tremoloSync"));
        auto* tempo = lever ("tremoloSync").getAccessibilityHandler();
        // Invokes the same action a screen reader would. Sync was switched on above, so the toggle
        // takes it from 1 to 0.
        ASSERT_TRUE (tempo->getActions().invoke (juce::AccessibilityActionType::toggle));
        EXPECT_EQ (plain (processor, "tremoloSync"), 0.0f);
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        EXPECT_EQ (tempo->getValueInterface()->getCurrentValueAsString(), "Off");
    }
}

TEST_F (KeyboardTest, TheStripReportsThePresetAndWhetherItIsModified)
{
    processor.presetManager.loadFactory (2);
    openOnScreen();
    auto& bar = editor->getPresetBar();
    const auto& controls = bar.getControls();
    // Kept as a raw pointer to the control because the loop below has to recognise it among the
    // others.
    auto* name = std::find_if (controls.begin(), controls.end(), [] (auto& c) { return c->getTitle() == "Preset"; })->get();

    auto* strip = bar.getAccessibilityHandler();
    ASSERT_NE (strip, nullptr);
    EXPECT_EQ (strip->getTitle(), "Presets");
    ASSERT_NE (name->getAccessibilityHandler(), nullptr);
    EXPECT_EQ (name->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::comboBox);

    // Reads the value from the strip and checks on the way that the name control says the same, so
    // every use tests both. It may use EXPECT_ but not ASSERT_, as it returns a value.
    const auto heard = [&]
    {
        const auto a = strip->getValueInterface()->getCurrentValueAsString();
        EXPECT_EQ (a, name->getAccessibilityHandler()->getValueInterface()->getCurrentValueAsString());
        return a;
    };
    EXPECT_EQ (heard(), "Slow Pulse");
    setPlain (processor, "tremoloDepth", 80.0f);
    // The strip notices a changed parameter on its timer; calling it directly avoids a wait here
    // and after each later change.
    bar.timerCallback();
    EXPECT_EQ (heard(), "Slow Pulse, modified");

    // Every strip control is a button with a readable description that presses like a click.
    for (auto& control : controls)
    {
        SCOPED_TRACE (control->getTitle());
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        EXPECT_TRUE (handler->getDescription().isNotEmpty());
        // The name control is left out because it reports itself as a combo box, checked above.
        if (control.get() != name)
        {
            EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::button);
        }
    }
    auto* next = std::find_if (controls.begin(), controls.end(), [] (auto& c) { return c->getTitle() == "Next preset"; })->get();
    // Goes through the accessibility action instead of a key. The newly loaded preset is
    // unchanged, so ", modified" has to disappear together with the old name.
    ASSERT_TRUE (next->getAccessibilityHandler()->getActions().invoke (juce::AccessibilityActionType::press));
    bar.timerCallback();
    EXPECT_EQ (heard(), "Fast Shimmer");

    // Reports a load with an empty name and index -1, after which the strip must say so in words
    // rather than fall silent.
    processor.presetManager.loaded ({}, -1, {});
    bar.timerCallback();
    EXPECT_EQ (heard(), "No preset");
}
