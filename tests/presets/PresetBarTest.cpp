/*
 * Drives the preset bar the way a user would, through clicks, menu choices and dialog answers, and
 * checks the manager's current preset, the files on disk and the rendered pixels. BarSeams
 * captures each menu and dialog with its callback instead of showing it, so a test opens
 * something, inspects what was captured and then calls back with a result. Menu ids and dialog
 * results are plain integers, with 0 standing for dismissal or Cancel. User presets are written
 * under the temporary root, and the processor's parameters serve to make a preset count as
 * modified.
 */
#include "PresetBarSupport.h"

using namespace quorvane;
using presets::PresetBar;
using presets::PresetManager;
using test::describe;

namespace
{
// Doubles as the name of the product's preset folder and as the product attribute in its files, so
// both uses have to match.
constexpr const char* product = "Quorvane Harmonic Tremolo";
// Starts with a space because the quoted preset name is put in front of it.
constexpr const char* notReadMessage = " couldn't be read. The file may be damaged or from a newer version.";

// Points inside each zone of a 1600 x 54 bar.
const juce::Point<float> previousPoint { 600.0f, 26.0f }, namePoint { 787.0f, 26.0f }, nextPoint { 970.0f, 26.0f },
    savePoint { 1035.0f, 26.0f }, menuPoint { 1085.0f, 26.0f }, helpPoint { 1570.0f, 26.0f };

// The smallest preset file the tests need. It carries no preset name, so the list shows such a
// preset under its file name, as with Hall and Mine.
juce::String presetText (const juce::String& fileProduct)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QuorvanePreset product=\"" + fileProduct
           + "\"><Parameters/></QuorvanePreset>\n";
}

class PresetBarTest : public testing::Test
{
protected:
    test::TempPresetRoot root;
    QuorvaneEffectsAudioProcessor processor;
    PresetManager& manager = processor.presetManager;
    // Held by pointer so that one test can destroy the bar while the manager and the captured
    // callbacks live on.
    std::unique_ptr<PresetBar> bar = std::make_unique<PresetBar> (manager, test::faceplateTypeface());
    // Replaces the bar's menu, dialog and folder hooks, so it must be built after the bar exists
    // and before anything is clicked.
    test::BarSeams seams { *bar };
    int changes = 0;

    void SetUp() override
    {
        // Counts change notifications. Tests that prepare presets first set the counter back to 0,
        // so that it covers just the action under test.
        manager.onChange = [this] { ++changes; };
        bar->setBounds (0, 0, 1600, 54);
    }

    // The dragged flag marks the release as the end of a drag, which the bar is expected to
    // ignore.
    void click (juce::Point<float> p, bool dragged = false) { bar->mouseUp (test::mouseAt (*bar, p, dragged)); }

    juce::String currentName()
    {
        return manager.getCurrentName();
    }

    juce::File userFile (const juce::String& name) const
    {
        return root.folder (product).getChildFile (name + PresetManager::fileExtension);
    }

    /** Saves a user preset and makes `current` the current one again. */
    juce::File makeUserPreset (const juce::String& name)
    {
        // The preset saved last is the current one afterwards. Tests that save Other and then Mine
        // rely on Mine being current.
        EXPECT_TRUE (manager.save (name).wasOk());
        return userFile (name);
    }

    juce::StringArray openList()
    {
        // Clearing first makes the captured menu the sole entry, so a following choose() acts on
        // this list and not on an older one.
        seams.menus.clear();
        bar->showList();
        EXPECT_EQ (seams.menus.size(), 1u);
        return seams.menus.empty() ? juce::StringArray() : describe (seams.menus.back().menu);
    }

    juce::StringArray openMenu()
    {
        // As in openList, the fresh capture is what the next choose() answers.
        seams.menus.clear();
        bar->showMenu();
        EXPECT_EQ (seams.menus.size(), 1u);
        return seams.menus.empty() ? juce::StringArray() : describe (seams.menus.back().menu);
    }

    // Needs a captured menu, so openList or openMenu has to run first. The menu is kept, and
    // several results can be sent to it in turn.
    void choose (int result) { seams.menus.back().callback (result); }

    void answer (int result, const juce::String& typed = {})
    {
        ASSERT_FALSE (seams.dialogs.empty());
        // Copied before the call because answering may open another dialog. That appends to
        // seams.dialogs, and a reallocation would destroy the function while it runs. The entry
        // stays in the list, so one dialog can be answered with Cancel first and then confirmed.
        auto callback = seams.dialogs.back().callback;
        // A plain message may come without a callback, and calling an empty function would throw.
        ASSERT_TRUE (callback != nullptr);
        callback (result, typed);
    }

    // Turns a list position into a menu id, which counts from 1. An unknown name gives 0, which
    // the menu treats as dismissed.
    int indexInList (const juce::String& name)
    {
        const auto entries = manager.list();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].name == name)
                return (int) i + 1;
        return 0;
    }

    /** Lit pixels in the name box's text area of a rendering of the bar. */
    int inkInNameText()
    {
        const auto image = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
        // The name box starts at 587 on a 1600-wide bar. Skipping 38 at each side clears the
        // 34-wide arrows and leaves 400 - 76 = 324, so arrow pixels are not counted as text.
        const juce::Rectangle<int> area (587 + 38, 10, 324, 33);
        int ink = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() > 0.3f ? 1 : 0;
        return ink;
    }
};
} // namespace

TEST_F (PresetBarTest, ShowsTheCurrentNameAndPollsTheModifiedMark)
{
    EXPECT_EQ (bar->getTitle(), "Presets");
    EXPECT_TRUE (bar->isTimerRunning());
    EXPECT_EQ (bar->getTimerInterval(), 200);

    manager.loadFactory (2);
    // Called by hand because the test runs no message loop that would fire the 200 ms timer.
    bar->timerCallback();
    EXPECT_EQ (bar->displayedName(), "SLOW PULSE");
    EXPECT_TRUE (bar->categoryTag().isEmpty());
    const auto inkWithName = inkInNameText();

    test::setPlain (processor, "tremoloDepth", 80.0f);
    EXPECT_EQ (bar->displayedName(), "SLOW PULSE") << "the mark follows the poll, not every paint";
    bar->timerCallback();
    EXPECT_TRUE (bar->shownModified);
    EXPECT_EQ (bar->displayedName(), "SLOW PULSE *");

    // Going back to the preset's own value clears the mark, so modified means different from the
    // preset, not touched since loading.
    test::setPlain (processor, "tremoloDepth", 50.0f);
    bar->timerCallback();
    EXPECT_EQ (bar->displayedName(), "SLOW PULSE");

    // Index -1 with no name and no file is the state of having no current preset, and the bar then
    // shows a dash.
    manager.loaded ({}, -1, {});
    bar->timerCallback();
    EXPECT_EQ (bar->shownName, "");
    EXPECT_EQ (bar->displayedName(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
    EXPECT_GT (inkWithName, 100);
    // Comparing ink amounts proves that the dash is really painted in place of the name, without
    // depending on exact glyph shapes.
    EXPECT_LT (inkInNameText(), inkWithName / 3) << "a dash leaves far less ink than a name";
}

TEST_F (PresetBarTest, PaintsBackgroundRuleAndLegends)
{
    const auto image = bar->createComponentSnapshot (bar->getLocalBounds(), true, 1.0f);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xff0e0a0cu);
    // The rule takes the lowest 1.4 units, from 52.6 to 54, so pixel row 53 is wholly covered and
    // has its exact colour.
    EXPECT_EQ (image.getPixelAt (5, 53).getARGB(), 0xff3c2d1cu);
    EXPECT_NE (image.getPixelAt (800, 12).getARGB(), 0xff0e0a0cu) << "the name box is filled";

    // Antialiased lettering blends with the background, so one pixel within 12 per channel is
    // enough to show that a legend has its colour.
    const auto hasColourNear = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    {
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                if (std::abs (p.getRed() - colour.getRed()) < 12 && std::abs (p.getGreen() - colour.getGreen()) < 12
                    && std::abs (p.getBlue() - colour.getBlue()) < 12)
                    return true;
            }
        return false;
    };

    EXPECT_TRUE (hasColourNear ({ 495, 0, 76, 52 }, juce::Colour (0xff8c642d))) << "PRESET";
    // The SAVE area runs from 495 + 514 = 1009 for 58 pixels, up to the menu button at 1067.
    EXPECT_TRUE (hasColourNear ({ 1009, 0, 58, 52 }, juce::Colour (0xffeba73a))) << "SAVE";
    EXPECT_TRUE (hasColourNear ({ 1557, 15, 22, 22 }, juce::Colour (0xffeba73a))) << "help button";
    EXPECT_TRUE (hasColourNear ({ 625, 10, 324, 33 }, juce::Colour (0xffecd6aa))) << "name";
}

TEST_F (PresetBarTest, ZonesAtTheClusterEdges)
{
    // An odd width puts the centred cluster on a half pixel: (1001 - 610) / 2 = 195.5. The zones
    // must follow that fraction instead of rounding it away.
    for (const auto width : { 1600, 1001, 800 })
    {
        bar->setBounds (0, 0, width, 54);
        const auto w = (float) width;
        const auto x0 = (w - 610.0f) / 2.0f;
        // Height above the bottom rule, 52.6. The name box is centred in it, from 9.3 to 43.3.
        const auto hb = 54.0f - 1.4f;
        const auto box = bar->nameBox();
        ASSERT_EQ (box, juce::Rectangle<float> (x0 + 92.0f, (hb - 34.0f) / 2.0f, 400.0f, 34.0f));
        const auto mid = box.getCentreY();
        // Gives the nearest float below a value, so a pair of cases can pin an edge exactly: the
        // edge itself belongs to one zone and the float just under it to the neighbour.
        const auto below = [] (float v) { return std::nextafter (v, -1.0e9f); };
        // The help button: a 22-unit circle 21 units in from the right edge, taking clicks
        // within 4 units of its square, where its focus outline goes.
        const auto helpTop = (hb - 22.0f) / 2.0f - 4.0f, helpBottom = helpTop + 30.0f;

        // Each case is x, y and the expected zone: 1 previous, 2 name, 3 next, 4 save, 5 menu, 6
        // help and 0 none. Left and top edges belong to a zone while right and bottom edges do
        // not, so adjoining zones such as save and menu meet without a gap or an overlap.
        const std::vector<std::tuple<float, float, int>> cases {
            { box.getX(), box.getY(), 1 },
            { below (box.getX()), mid, 0 },
            { box.getX(), below (box.getY()), 0 },
            { box.getX(), box.getBottom(), 0 },
            { box.getX(), below (box.getBottom()), 1 },
            { below (box.getX() + 34.0f), mid, 1 },
            { box.getX() + 34.0f, mid, 2 },
            { below (box.getRight() - 34.0f), mid, 2 },
            { box.getRight() - 34.0f, mid, 3 },
            { below (box.getRight()), mid, 3 },
            { box.getRight(), mid, 0 },
            { below (x0 + 514.0f), 0.0f, 0 },
            { x0 + 514.0f, 0.0f, 4 },
            { x0 + 514.0f, below (hb), 4 },
            { x0 + 514.0f, hb, 0 },
            { below (x0 + 572.0f), 10.0f, 4 },
            { x0 + 572.0f, 10.0f, 5 },
            { below (x0 + 610.0f), 10.0f, 5 },
            { x0 + 610.0f, 10.0f, 0 },
            { below (w - 47.0f), mid, 0 },
            { w - 47.0f, helpTop, 6 },
            { below (w - 17.0f), below (helpBottom), 6 },
            { w - 17.0f, mid, 0 },
            { w - 30.0f, below (helpTop), 0 },
            { w - 30.0f, helpBottom, 0 },
            { w - 30.0f, -1.0f, 0 },
        };

        for (const auto& [x, y, zone] : cases)
            EXPECT_EQ (bar->zoneAt ({ x, y }), zone) << "width " << width << " at " << x << ", " << y;

        // A click anywhere on a Tab stop's outline (whole pixels round it) acts on its control;
        // on the help button, the outline is all that takes the click.
        for (const auto& control : bar->getControls())
        {
            const auto outline = control->getBounds().toFloat();
            // One unit inside must hit the control and one unit outside must miss it, which leaves
            // room for the outline being rounded to whole pixels.
            const auto inside = outline.reduced (1.0f), outside = outline.expanded (1.0f);
            for (const auto corner : { inside.getTopLeft(), inside.getTopRight(), inside.getBottomLeft(), inside.getBottomRight() })
                EXPECT_EQ (bar->zoneAt (corner), control->zone) << control->getTitle() << " at " << corner.toString();
            // Other controls can border directly on a neighbour, as save does on menu, so a point
            // just outside them may rightly belong to another zone.
            if (control->zone != PresetBar::zoneHelp)
                continue;
            for (const auto corner : { outside.getTopLeft(), outside.getTopRight(), outside.getBottomLeft(), outside.getBottomRight() })
                EXPECT_EQ (bar->zoneAt (corner), 0) << "help, at " << corner.toString();
        }
    }
}

TEST_F (PresetBarTest, ClicksStepListSaveAndIgnoreDrags)
{
    click (nextPoint, true);
    EXPECT_EQ (manager.getCurrent().index, 0) << "a release after a drag does nothing";
    EXPECT_EQ (changes, 0);

    // From Default the arrow goes to Swirl Tremolo. Two steps back pass Default and wrap to the
    // end of the list, three changes in total.
    click (nextPoint);
    EXPECT_EQ (currentName(), "Swirl Tremolo");
    click (previousPoint);
    click (previousPoint);
    EXPECT_EQ (currentName(), "Square Chop") << "wraps to the last entry";
    EXPECT_EQ (changes, 3);

    click (namePoint);
    ASSERT_EQ (seams.menus.size(), 1u);
    // Menus are positioned in screen coordinates. The fractional name box is widened to whole
    // pixels before it is converted.
    EXPECT_EQ (seams.menus[0].target, bar->localAreaToGlobal (bar->nameBox().getSmallestIntegerContainer()));
    click (menuPoint);
    EXPECT_EQ (seams.menus.size(), 2u);

    click (helpPoint);
    EXPECT_EQ (bar->tipsPanel, nullptr) << "no parent, no overlay";
    EXPECT_TRUE (seams.dialogs.empty());
}

TEST_F (PresetBarTest, ListHasFactoryUserAndSiblingSections)
{
    auto lines = openList();
    // Eleven factory presets and their header.
    ASSERT_EQ (lines.size(), 12);
    EXPECT_EQ (lines[0], "[Factory presets]");
    EXPECT_EQ (lines[1], "1 Default (ticked)");
    EXPECT_EQ (lines[11], "11 Square Chop");

    makeUserPreset ("Mine");
    // Reverb is written before Effects, yet the list must show Effects first, so the section order
    // does not depend on when files were made.
    root.write ("Quorvane Reverb", "Hall.quorvane-preset", presetText ("Quorvane Reverb"));
    root.write ("Quorvane Effects", "Fx.quorvane-preset", presetText ("Quorvane Effects"));
    changes = 0;

    lines = openList();
    // Ids run on through the sections without restarting: factory presets take 1 to 11, the user
    // preset 12 and the sibling presets 13 and 14. Headers use up no id.
    EXPECT_EQ (lines.joinIntoString ("|"),
               "[Factory presets]|1 Default|2 Swirl Tremolo|3 Slow Pulse|4 Fast Shimmer|5 Subtle Movement|"
               "6 Deep Swell|7 Quarter Pulse|8 Eighth Chop|9 Triplet Throb|10 Stereo Swirl|11 Square Chop|"
               "[User]|12 Mine (ticked)|[From Quorvane Effects]|13 Fx|[From Quorvane Reverb]|14 Hall");

    test::setPlain (processor, "tremoloDepth", 80.0f);
    EXPECT_TRUE (openList().contains ("12 Mine (ticked)")) << "item ticks ignore modification";

    // The choice goes to the menu captured by the latest openList call, where 14 is Hall.
    choose (14);
    EXPECT_EQ (currentName(), "Hall");
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (openList().contains ("14 Hall (ticked)"));

    // Results below 1 pick no entry, so the preset stays and no change is reported.
    choose (0);
    choose (-1);
    EXPECT_EQ (currentName(), "Hall");
    EXPECT_EQ (changes, 1);

    choose (3);
    EXPECT_EQ (currentName(), "Slow Pulse");
    EXPECT_EQ (changes, 2);
}

TEST_F (PresetBarTest, UnreadableFileWarnsAndChangesNothing)
{
    root.write (product, "Broken.quorvane-preset", "<not xml");
    manager.loadFactory (2);
    // An edit on top of the loaded preset shows whether a failed load leaves the parameters alone
    // as well as the name.
    test::setPlain (processor, "tremoloDepth", 77.0f);

    openList();
    // The id is looked up by name, so the test does not depend on where the broken file is sorted.
    choose (indexInList ("Broken"));

    ASSERT_EQ (seams.dialogs.size(), 1u);
    EXPECT_EQ (seams.dialogs[0].dialog.title, "Preset not loaded");
    EXPECT_EQ (seams.dialogs[0].dialog.message, "\"Broken\"" + juce::String (notReadMessage));
    EXPECT_EQ (seams.dialogs[0].dialog.icon, juce::MessageBoxIconType::WarningIcon);
    EXPECT_EQ (seams.dialogs[0].dialog.buttons, juce::StringArray ("OK"));
    EXPECT_EQ (currentName(), "Slow Pulse");
    EXPECT_FLOAT_EQ (test::plain (processor, "tremoloDepth"), 77.0f);
    EXPECT_EQ (changes, 0);
}

TEST_F (PresetBarTest, CategoriesGoIntoSubmenus)
{
    // Works on a copy of the factory table and gives categories to three entries, at indices 1, 3
    // and 9.
    auto table = effects::tremoloPresets();
    table[1].category = "Swirl";
    table[9].category = "Swirl";
    table[3].category = "Chop";
    // A second manager is needed because the table is handed over at construction. It shares the
    // processor's parameters, so the edit further down counts as a modification for it too.
    PresetManager categorised (processor.parameters, QuorvaneEffectsAudioProcessor::stateVersion,
                               QuorvaneEffectsAudioProcessor::migrateSettings, product, manager.getSiblingProducts(),
                               std::move (table));
    categorised.loadFactory (9);

    PresetBar categorisedBar (categorised, test::faceplateTypeface());
    categorisedBar.setBounds (0, 0, 1600, 54);
    test::BarSeams categorisedSeams (categorisedBar);
    EXPECT_EQ (categorisedBar.categoryTag(), juce::String (juce::CharPointer_UTF8 ("SWIRL \xc2\xb7 ")));
    EXPECT_EQ (categorisedBar.displayedName(), "STEREO SWIRL");

    // Written after the manager was built, so the entry appears below just because opening the
    // list picks up new files.
    root.write (product, "Mine.quorvane-preset", presetText (product));
    categorisedBar.showList();
    ASSERT_EQ (categorisedSeams.menus.size(), 1u);
    // Presets without a category come first, then one submenu per category in order of first
    // appearance, so Swirl precedes Chop. Ids still follow the position in the full table, which
    // is why 2, 4 and 10 are absent from the top level and turn up inside the submenus.
    EXPECT_EQ (describe (categorisedSeams.menus[0].menu).joinIntoString ("|"),
               "[Factory presets]|1 Default|3 Slow Pulse|5 Subtle Movement|6 Deep Swell|7 Quarter Pulse|"
               "8 Eighth Chop|9 Triplet Throb|11 Square Chop|"
               "> Swirl (ticked)|  2 Swirl Tremolo|  10 Stereo Swirl (ticked)|> Chop|  4 Fast Shimmer|"
               "[User]|12 Mine");

    test::setPlain (processor, "tremoloDepth", 11.0f);
    categorisedSeams.menus.clear();
    categorisedBar.showList();
    EXPECT_TRUE (describe (categorisedSeams.menus[0].menu).contains ("> Swirl")) << "a modified preset unticks its category";

    // Brings the modified mark up to date before the image is taken.
    categorisedBar.timerCallback();
    const auto image = categorisedBar.createComponentSnapshot (categorisedBar.getLocalBounds(), true, 2.0f);
    ASSERT_TRUE (image.isValid());
    if (const auto dir = juce::SystemStats::getEnvironmentVariable ("QUORVANE_PREVIEW_DIR", {}); dir.isNotEmpty())
    {
        juce::FileOutputStream out (juce::File (dir).getChildFile ("preset-bar-category.png"));
        // An existing file is opened at its end, so it is rewound and emptied first. Otherwise the
        // new image would follow the old one.
        out.setPosition (0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream (image, out);
    }
}

TEST_F (PresetBarTest, SaveAsksForANameOnlyWithoutAUserPreset)
{
    click (savePoint);
    ASSERT_EQ (seams.dialogs.size(), 1u);
    const auto& ask = seams.dialogs[0].dialog;
    EXPECT_EQ (ask.title, "Save preset");
    EXPECT_EQ (ask.message, "Name for this preset:");
    EXPECT_EQ (ask.icon, juce::MessageBoxIconType::NoIcon);
    EXPECT_EQ (ask.buttons, juce::StringArray ({ "Save", "Cancel" }));
    EXPECT_TRUE (ask.asksForName);
    EXPECT_EQ (ask.initialName, "");

    // Result 0 is Cancel, and the typed name must then be dropped.
    answer (0, "Cancelled");
    EXPECT_FALSE (userFile ("Cancelled").exists());
    // Answers the same captured dialog again, this time with Save. The blanks round the name are
    // trimmed, so the file is called Warm.
    answer (1, "  Warm  ");
    ASSERT_TRUE (userFile ("Warm").existsAsFile());
    EXPECT_EQ (currentName(), "Warm");
    EXPECT_EQ (changes, 1);

    test::setPlain (processor, "tremoloDepth", 81.0f);
    bar->timerCallback();
    EXPECT_EQ (bar->displayedName(), "WARM *");

    seams.dialogs.clear();
    // Warm is now a user preset and current, so SAVE writes straight back to its file. The stored
    // 81 proves that the edit reached the disk, and the next poll drops the mark.
    click (savePoint);
    EXPECT_TRUE (seams.dialogs.empty()) << "the current user preset is overwritten without a question";
    EXPECT_TRUE (userFile ("Warm").loadFileAsString().contains ("value=\"81"));
    bar->timerCallback();
    EXPECT_EQ (bar->displayedName(), "WARM");

    // Save as asks even for a user preset and offers the current name as a starting point.
    bar->saveAs();
    EXPECT_EQ (seams.dialogs.back().dialog.initialName, "Warm");
}

TEST_F (PresetBarTest, SaveOfARenamedFileDoesNotOverwriteAnotherPresetUnasked)
{
    const auto warm = makeUserPreset ("Warm");
    const auto renamed = root.folder (product).getChildFile ("Renamed.quorvane-preset");
    // The copy still carries the name Warm inside. Once it is loaded, the displayed name and the
    // file name disagree, which is the situation under test.
    ASSERT_TRUE (warm.copyFileTo (renamed));
    const auto warmText = warm.loadFileAsString();
    ASSERT_TRUE (manager.loadFile (renamed));
    ASSERT_EQ (currentName(), "Warm") << "the file keeps its preset name";

    test::setPlain (processor, "tremoloDepth", 12.0f);
    // Saving goes by preset name, so the target would be Warm.quorvane-preset and not the loaded
    // Renamed file. Because the target is a different existing file, the bar has to ask first.
    click (savePoint);
    ASSERT_EQ (seams.dialogs.size(), 1u);
    EXPECT_EQ (seams.dialogs[0].dialog.title, "Replace preset");
    EXPECT_EQ (warm.loadFileAsString(), warmText);
}

TEST_F (PresetBarTest, SavingUnderAnExistingNameAsksFirst)
{
    const auto other = makeUserPreset ("Other");
    makeUserPreset ("Mine");
    const auto otherText = other.loadFileAsString();
    // Makes the state differ from what Other holds, so an overwrite would show up as changed file
    // text.
    test::setPlain (processor, "tremoloDepth", 33.0f);

    // The blanks are trimmed before the lookup, so this counts as the existing name Other.
    bar->saveNamed (" Other ");
    ASSERT_EQ (seams.dialogs.size(), 1u);
    const auto& ask = seams.dialogs[0].dialog;
    EXPECT_EQ (ask.title, "Replace preset");
    EXPECT_EQ (ask.message, "\"Other\" already exists. Replace it?");
    EXPECT_EQ (ask.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (ask.buttons, juce::StringArray ({ "Replace", "Cancel" }));

    // Cancel leaves both the file and the current preset as they were. The same dialog is then
    // confirmed below.
    answer (0);
    EXPECT_EQ (other.loadFileAsString(), otherText);
    EXPECT_EQ (currentName(), "Mine");

    answer (1);
    EXPECT_NE (other.loadFileAsString(), otherText);
    EXPECT_EQ (currentName(), "Other");

    seams.dialogs.clear();
    // Other became current through the replacement, so saving under that name is an ordinary
    // overwrite of its own file.
    bar->saveNamed ("Other");
    EXPECT_TRUE (seams.dialogs.empty()) << "the current preset's own name does not ask";

    bar->saveNamed ("New One");
    EXPECT_TRUE (seams.dialogs.empty());
    EXPECT_TRUE (userFile ("New One").existsAsFile());
}

TEST_F (PresetBarTest, PresetsWhoseNamesDifferOnlyInCaseAreToldApartWhereTheFileSystemDoes)
{
    test::setPlain (processor, "tremoloDepth", 75.0f);
    const auto lower = makeUserPreset ("case test");
    test::setPlain (processor, "tremoloDepth", 25.0f);
    makeUserPreset ("Case Test");
    // With 11 factory presets, two separate user files make 13 entries. Where the file system
    // ignores case the second save lands in the first file, which leaves 12 and nothing to tell
    // apart.
    if (manager.list().size() != 13u)
        GTEST_SKIP() << "this file system keeps one file for both names";
    const auto lowerText = lower.loadFileAsString();

    const auto list = openList();
    // The tick must compare names with their case, or both entries would be marked as current.
    EXPECT_TRUE (list.contains (juce::String (indexInList ("Case Test")) + " Case Test (ticked)"));
    EXPECT_TRUE (list.contains (juce::String (indexInList ("case test")) + " case test")) << "only one is current";

    // Save as, typed in the other case: the other file, so the question comes first.
    bar->saveNamed ("case test");
    ASSERT_EQ (seams.dialogs.size(), 1u);
    EXPECT_EQ (seams.dialogs[0].dialog.title, "Replace preset");
    EXPECT_EQ (seams.dialogs[0].dialog.message, "\"case test\" already exists. Replace it?");
    answer (0);
    EXPECT_EQ (lower.loadFileAsString(), lowerText);
    EXPECT_EQ (currentName(), "Case Test");

    // SAVE on a file renamed to the other case on disk: its preset name leads to the other file.
    const auto renamed = root.folder (product).getChildFile ("CASE TEST.quorvane-preset");
    // The copy has a third spelling as its file name but keeps the preset name case test, so
    // saving leads to the lower-case file and not to the one that was loaded.
    ASSERT_TRUE (lower.copyFileTo (renamed));
    ASSERT_TRUE (manager.loadFile (renamed));
    ASSERT_EQ (currentName(), "case test");
    // Changes the state so that an unasked overwrite would alter the lower-case file's text.
    test::setPlain (processor, "tremoloDepth", 40.0f);
    seams.dialogs.clear();
    click (savePoint);
    ASSERT_EQ (seams.dialogs.size(), 1u);
    EXPECT_EQ (seams.dialogs[0].dialog.title, "Replace preset");
    EXPECT_EQ (lower.loadFileAsString(), lowerText);
}

TEST_F (PresetBarTest, NamesThatCleanToNothingAreReported)
{
    // Blanks and dots are stripped from a typed name, and these inputs consist of nothing else.
    for (const auto* typed : { "", "   ", "...", " . . ", ".." })
    {
        seams.dialogs.clear();
        bar->saveNamed (typed);
        ASSERT_EQ (seams.dialogs.size(), 1u) << typed;
        EXPECT_EQ (seams.dialogs[0].dialog.title, "Preset");
        EXPECT_EQ (seams.dialogs[0].dialog.message, "Please give the preset a name.");
        EXPECT_EQ (seams.dialogs[0].dialog.icon, juce::MessageBoxIconType::WarningIcon);
        EXPECT_EQ (seams.dialogs[0].dialog.buttons, juce::StringArray ("OK"));
    }
    // The name is rejected before anything touches the disk, so not even the product folder is
    // made.
    EXPECT_FALSE (root.folder (product).exists());
    EXPECT_EQ (currentName(), "Default");

    seams.dialogs.clear();
    // A successful result must stay silent, so callers can pass on each result without checking it
    // first.
    bar->report (juce::Result::ok());
    EXPECT_TRUE (seams.dialogs.empty());
}

TEST_F (PresetBarTest, DeleteIsOfferedOnlyForThisProductsUserPreset)
{
    // A version text adds a disabled line with id 4 and a separator on top. With an empty text
    // both disappear, as checked further down.
    bar->versionText = "Version 1.2.0 (QVH00022)";
    EXPECT_EQ (openMenu().joinIntoString ("|"),
               "4 Version 1.2.0 (QVH00022) (disabled)|---|1 Save as...|2 Delete (disabled)|3 Show presets folder");

    const auto hall = root.write ("Quorvane Reverb", "Hall.quorvane-preset", presetText ("Quorvane Reverb"));
    // Makes a sibling product's preset current. It is a file like a user preset, so Delete must
    // look at the folder and not just at whether a file exists.
    ASSERT_TRUE (manager.loadFile (hall));
    EXPECT_TRUE (openMenu().contains ("2 Delete (disabled)")) << "sibling presets are not ours to delete";

    makeUserPreset ("Mine");
    EXPECT_TRUE (openMenu().contains ("2 Delete \"Mine\""));

    bar->versionText = {};
    EXPECT_EQ (openMenu()[0], "1 Save as...");
    const auto target = seams.menus.back().target;
    // The target is the menu button: 495 + 572 = 1067, 38 wide, with its height of 52.6 widened to
    // 53.
    EXPECT_EQ (target, bar->localAreaToGlobal (juce::Rectangle<int> (1067, 0, 38, 53)));

    choose (1);
    ASSERT_EQ (seams.dialogs.size(), 1u);
    EXPECT_EQ (seams.dialogs[0].dialog.title, "Save preset");
    EXPECT_EQ (seams.dialogs[0].dialog.initialName, "Mine");
}

TEST_F (PresetBarTest, DeletingTheCurrentPresetLeavesNone)
{
    const auto other = makeUserPreset ("Other");
    const auto mine = makeUserPreset ("Mine");
    changes = 0;

    // Opened while Mine is current, so the Delete entry refers to Mine.
    openMenu();
    choose (2);
    ASSERT_EQ (seams.dialogs.size(), 1u);
    const auto& ask = seams.dialogs[0].dialog;
    EXPECT_EQ (ask.title, "Delete preset");
    EXPECT_EQ (ask.message, "Delete \"Mine\"? This can't be undone.");
    EXPECT_EQ (ask.icon, juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (ask.buttons, juce::StringArray ({ "Delete", "Cancel" }));

    answer (0);
    EXPECT_TRUE (mine.existsAsFile());

    // No other preset takes over after the deletion. The manager is left with an empty name, index
    // -1 and no file, and the bar shows its dash.
    answer (1);
    EXPECT_FALSE (mine.exists());
    EXPECT_EQ (currentName(), "");
    EXPECT_EQ (manager.getCurrent().index, -1);
    EXPECT_EQ (manager.getCurrent().file, juce::File());
    EXPECT_EQ (bar->displayedName(), juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")));
    EXPECT_EQ (changes, 1);
    EXPECT_FALSE (openList().joinIntoString ("|").contains ("ticked"));
    EXPECT_TRUE (other.existsAsFile());
}

TEST_F (PresetBarTest, DeletingAnotherFileKeepsTheCurrentPreset)
{
    const auto other = makeUserPreset ("Other");
    makeUserPreset ("Mine");

    // Passes an entry straight to the dialog, since the menu offers deletion just for the current
    // preset. Index -1 goes with an entry that comes from a file and not from the factory table.
    bar->confirmDelete ({ "Other", -1, other, "User" });
    answer (1);
    EXPECT_FALSE (other.exists());
    EXPECT_EQ (currentName(), "Mine");
    // Mine still counts as a deletable user preset, so the bar did not clear its state for a file
    // that was not current.
    EXPECT_TRUE (bar->currentUserEntry().has_value());
}

TEST_F (PresetBarTest, FailedDeletesAreReported)
{
    // A folder of that name cannot be deleted as a file; a sibling's file is outside our folder.
    const auto stuck = root.folder (product).getChildFile ("Stuck.quorvane-preset");
    // The file inside matters: an empty folder could be removed by the delete call, while one with
    // content makes it fail.
    ASSERT_TRUE (stuck.getChildFile ("inside").create().wasOk());
    const auto hall = root.write ("Quorvane Reverb", "Hall.quorvane-preset", presetText ("Quorvane Reverb"));

    for (const auto& file : { stuck, hall })
    {
        seams.dialogs.clear();
        bar->confirmDelete ({ file.getFileNameWithoutExtension(), -1, file, "User" });
        answer (1);
        // The first dialog is the question and the second the error report, which the answer
        // itself triggers.
        ASSERT_EQ (seams.dialogs.size(), 2u);
        EXPECT_EQ (seams.dialogs[1].dialog.title, "Preset");
        EXPECT_EQ (seams.dialogs[1].dialog.message,
                   "Couldn't delete " + file.getFullPathName() + ". The folder may be read-only.");
        EXPECT_TRUE (file.exists());
    }
    EXPECT_EQ (changes, 0);
    EXPECT_EQ (currentName(), "Default");
}

TEST_F (PresetBarTest, SizeSubmenuAndPresetsFolder)
{
    EXPECT_FALSE (openMenu().joinIntoString ("|").contains ("Size")) << "no size hook, no submenu";

    std::vector<int> sizes;
    // Setting this hook is what makes the Size submenu appear.
    bar->onSize = [&sizes] (int percent) { sizes.push_back (percent); };
    EXPECT_EQ (openMenu().joinIntoString ("|"),
               "1 Save as...|2 Delete (disabled)|3 Show presets folder|---|> Size|"
               "  200 100% (ticked)|  225 125%|  250 150%");

    // Size ids are the percentage plus 100, which keeps them clear of the small command ids: 225
    // stands for 125 %.
    choose (225);
    EXPECT_EQ (sizes, std::vector<int> { 125 });
    EXPECT_EQ (bar->sizePercent, 125);
    EXPECT_TRUE (openMenu().contains ("  225 125% (ticked)"));

    // Id 4 is the version line and 0 a dismissal. Neither may reach the size hook or open a
    // dialog.
    choose (4);
    choose (0);
    EXPECT_EQ (sizes.size(), 1u);
    EXPECT_TRUE (seams.dialogs.empty());

    ASSERT_FALSE (root.folder (product).exists());
    // Answers the menu captured above. The folder is created before it is handed to the reveal
    // hook.
    choose (3);
    EXPECT_TRUE (root.folder (product).isDirectory()) << "the folder is made so there is something to show";
    EXPECT_EQ (seams.revealed, std::vector<juce::File> { root.folder (product) });
}

TEST_F (PresetBarTest, CallbacksDoNothingOnceTheBarIsGone)
{
    makeUserPreset ("Mine");
    bar->showList();
    bar->showMenu();
    bar->saveAs();
    // No file called Other exists yet, so this saves at once without a dialog.
    bar->saveNamed ("Other");
    makeUserPreset ("Other");
    // Mine has to be current again, so that the next save under Other meets a foreign existing
    // file and leaves a Replace question pending.
    manager.loadFile (userFile ("Mine"));
    bar->saveNamed ("Other");
    bar->confirmDelete ({ "Mine", -1, userFile ("Mine"), "User" });
    changes = 0;

    // Works on copies, so a callback that opened a further menu or dialog could not disturb the
    // loops below.
    auto menus = seams.menus;
    auto dialogs = seams.dialogs;
    bar.reset();

    // Result 1 would load Default from the list and open Save as from the menu if the callbacks
    // still acted.
    for (auto& m : menus)
        m.callback (1);
    // Result 1 is the confirming button in each of the pending questions: save, replace and
    // delete. A callback that still acted would create Typed, overwrite Other or remove Mine, and
    // the checks below look for such traces.
    for (auto& d : dialogs)
        if (d.callback != nullptr)
            d.callback (1, "Typed");

    EXPECT_TRUE (userFile ("Mine").existsAsFile());
    EXPECT_FALSE (userFile ("Typed").exists());
    EXPECT_EQ (currentName(), "Mine");
    EXPECT_EQ (changes, 0);
}
