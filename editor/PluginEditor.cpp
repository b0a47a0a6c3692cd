/*
 * Builds the plug-in's window from a parsed layout: a preset strip on top, a picture below it, and
 * the knobs, levers and buttons placed on that picture. A widget is made only for a layout entry
 * whose parameter exists, and an attachment carries values between the two. One timer keeps the
 * window current: it rebinds knobs whose switch selects another scale, then polls the attachments,
 * then fades the lamp. Children keep their bounds in layout units, and resized() fits them to the
 * window with a shared transform. A chosen window size goes to a settings file that the process
 * shares.
 */
#include "editor/PluginEditor.h"

#include "state/Parameters.h"
#include "resources/BinaryData.h"

#include <cmath>
#include <map>

namespace
{
// Goes through JUCE's image cache, so knobs asking for the same picture can share one decoded
// copy. An unknown name or an empty resource gives a null image, which callers must expect.
juce::Image resourceImage (const char* resourceName)
{
    int size = 0;
    if (auto* data = BinaryData::getNamedResource (resourceName, size); data != nullptr && size > 0)
        return juce::ImageCache::getFromMemory (data, size);
    return {};
}

// Maps a layout colour to the name of a cap picture. A "knurl" colour forms its own name, so
// "knurl2" asks for "cap_knurl2_png", and is used only if that resource exists. Anything else gets
// the dark cap.
juce::String capResourceFor (const juce::String& colour)
{
    if (colour == "red")
        return "cap_red_png";
    if (colour == "blue")
        return "cap_blue_png";
    if (colour.startsWith ("knurl"))
    {
        const auto name = "cap_" + colour + "_png";
        int size = 0;
        if (BinaryData::getNamedResource (name.toRawUTF8(), size) != nullptr)
            return name;
    }
    return "cap_dark_png";
}

/** What the faceplate prints for a control, as screen readers describe it. */
juce::String printedLegend (const juce::String& param)
{
    // Built once, on the first call. A parameter without an entry yields an empty string, so its
    // control simply has no description.
    static const std::map<juce::String, juce::String> legends {
        { quorvane::params::tremoloSpeed, "Speed" },
        { quorvane::params::tremoloNote, "Speed: note value" },
        { quorvane::params::tremoloDepth, "Depth" },
        { quorvane::params::tremoloShape, "Shape" },
        { quorvane::params::tremoloCrossover, "Crossover" },
        { quorvane::params::tremoloBalance, "Balance" },
        { quorvane::params::tremoloDrive, "Drive" },
        { quorvane::params::tremoloStereo, "Width" },
        { quorvane::params::outputGain, "Level" },
        { quorvane::params::tremoloSync, "Tempo: free or sync" },
        { quorvane::params::masterBypass, "Power: on or off (its value is the bypass: On means power off)" },
        { quorvane::params::tremoloOn, "In: the tremolo in or out" },
    };
    const auto found = legends.find (param);
    return found != legends.end() ? found->second : juce::String();
}

/** Tab order on the faceplate: reading order, row by row from the top, left to right within a
    row. Controls whose centres lie within `rowTolerance` layout units of a row's first one share it. */
void setReadingOrder (std::vector<std::pair<juce::Component*, juce::Point<float>>> controls)
{
    constexpr float rowTolerance = 60.0f;
    // Sorting by height first makes each row a contiguous run, which the grouping loop below
    // depends on.
    std::stable_sort (controls.begin(), controls.end(), [] (const auto& a, const auto& b)
                      { return a.second.y < b.second.y; });
    for (size_t start = 0; start < controls.size();)
    {
        auto end = start + 1;
        // Distance is measured from the row's first control, not from the previous one, so a row
        // cannot creep downwards. With centres at 100, 150 and 170, the second joins the row (50
        // away) and the third starts a new one (70 away).
        while (end < controls.size() && controls[end].second.y - controls[start].second.y <= rowTolerance)
            ++end;
        std::stable_sort (controls.begin() + (long) start, controls.begin() + (long) end,
                          [] (const auto& a, const auto& b)
                          { return a.second.x < b.second.x; });
        start = end;
    }
    // Numbers start at 1 because JUCE reads an explicit focus order of 0 as "none set".
    for (size_t i = 0; i < controls.size(); ++i)
        controls[i].first->setExplicitFocusOrder ((int) i + 1);
}

/** The whole editor's aspect ratio, in single precision like the constrainer's. */
float editorAspect (const FaceplateLayout& layout)
{
    // The strip counts towards the height: a layout of 1200 by 546 with the 54-unit strip gives
    // 1200 / 600 = 2.
    return layout.width / (layout.height + (float) QuorvaneEffectsAudioProcessorEditor::stripHeight);
}
} // namespace

//==============================================================================
namespace quorvane::window
{
namespace
{
    // Shared by the whole process, so an override stays in force until nullopt is passed.
    std::optional<int> displayWidthOverride;

    /** Holds the settings file until JUCE shuts down (the plug-in is unloaded). */
    class SettingsHolder : private juce::DeletedAtShutdown
    {
    public:
        // The explicit file decides where the settings live; the options then supply the save
        // delay and the storage format.
        SettingsHolder() : file (fileLocation(), options()) {}
        // Clears the static pointer when JUCE deletes the holder at shutdown, so it does not
        // dangle.
        ~SettingsHolder() override { clearSingletonInstance(); }

        juce::PropertiesFile file;

        // This variant creates the instance on first use without a lock, so settings() belongs on
        // the message thread.
        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (SettingsHolder)

    private:
        static juce::PropertiesFile::Options options()
        {
            juce::PropertiesFile::Options o;
            o.applicationName = "Settings";
            o.filenameSuffix = ".xml";
            o.folderName = "Quorvane DSP";
            o.osxLibrarySubFolder = "Application Support";
            // A change is written about three seconds later unless someone saves sooner, as
            // applySizeChoice() does.
            o.millisecondsBeforeSaving = 3000;
            o.storageFormat = juce::PropertiesFile::storeAsXML;
            return o;
        }

        static juce::File fileLocation()
        {
#if JUCE_LINUX || JUCE_BSD
            // Beside the family's presets, as on macOS, rather than a bare folder in the home.
            return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                .getChildFile ("Application Support/Quorvane DSP/Settings.xml");
#else
            return options().getDefaultFile();
#endif
        }
    };

    JUCE_IMPLEMENT_SINGLETON (SettingsHolder)
} // namespace

juce::PropertiesFile& settings()
{
    return SettingsHolder::getInstance()->file;
}

void overrideDisplayWidth (std::optional<int> width)
{
    displayWidthOverride = width;
}

int initialPercent (float layoutWidth)
{
    // A missing key reads as 0. That, like any stored number outside the offered choices (110,
    // say), falls through to the display rule.
    const auto stored = settings().getIntValue ("windowSize", 0);
    if (std::find (choices.begin(), choices.end(), stored) != choices.end())
        return stored;

    // Stays 0 when there is no display, which leads to 100 %. For a layout 1200 wide the limit is
    // 1200 × 0.75 × 1.25 + 120 = 1245, so a user area of 1245 or more opens at 125 %.
    auto displayWidth = 0;
    if (displayWidthOverride.has_value())
        displayWidth = *displayWidthOverride;
    else if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        displayWidth = display->userArea.getWidth();

    // Room for the 125 % window plus some of the host's own furniture.
    return (float) displayWidth >= layoutWidth * 0.75f * 1.25f + 120.0f ? 125 : 100;
}
} // namespace quorvane::window

//==============================================================================
QuorvaneEffectsAudioProcessorEditor::Faceplate::Faceplate()
{
    background = resourceImage ("panel_bg_jpg");
    // An opaque component must cover its whole area itself, because JUCE skips painting what lies
    // behind it. That is why paint() fills with the backdrop before it checks for a picture.
    setOpaque (true);
}

void QuorvaneEffectsAudioProcessorEditor::Faceplate::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backdrop));
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    if (background.isValid())
    {
        g.setOpacity (1.0f);
        // Width and height scale separately, so the picture fills the bounds whatever its own
        // resolution: one 2400 pixels wide on a faceplate 1200 units wide is drawn at 0.5.
        g.drawImageTransformed (background, juce::AffineTransform::scale ((float) getWidth() / (float) background.getWidth(), (float) getHeight() / (float) background.getHeight()));
    }
}

// Runs after the children have painted, so the light and shade fall on the knobs and levers as
// well as on the picture. Positions are fractions of the size and follow any layout.
void QuorvaneEffectsAudioProcessorEditor::Faceplate::paintOverChildren (juce::Graphics& g)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Rectangle<float> area (0.0f, 0.0f, w, h);

    // Warm light from above.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x1AFFE2B0), 0.5f * w, -0.15f * h,
                                             juce::Colour (0x00FFE2B0), w, -0.15f * h, true));
    g.fillRect (area);

    // Vignette.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, 0.5f * w, 0.38f * h,
                                   juce::Colour (0x3D000000), 0.5f * w + 0.72f * w, 0.38f * h, true);
    // The extra stop keeps the middle clear. Alpha runs from 0 to 61 (0x3D) at the rim; a straight
    // ramp would reach about 34 at 55 % of the radius, while this stop holds it to 13 (0x0D).
    vignette.addColour (0.55, juce::Colour (0x0D000000));
    g.setGradientFill (vignette);
    g.fillRect (area);

    // Shade along the bottom.
    g.setGradientFill (juce::ColourGradient (juce::Colours::transparentBlack, 0.0f, 0.72f * h,
                                             juce::Colour (0x1F000000), 0.0f, h, false));
    g.fillRect (area);
}

//==============================================================================
QuorvaneEffectsAudioProcessorEditor::QuorvaneEffectsAudioProcessorEditor (QuorvaneEffectsAudioProcessor& p)
    : QuorvaneEffectsAudioProcessorEditor (p, juce::String::fromUTF8 (BinaryData::layout_json, BinaryData::layout_jsonSize))
{
}

// Members initialise in the order the header declares them. The legend, the notice and the strip
// read lookAndFeel.typeface, so lookAndFeel must stay declared before them.
QuorvaneEffectsAudioProcessorEditor::QuorvaneEffectsAudioProcessorEditor (QuorvaneEffectsAudioProcessor& p, const juce::String& layoutJson)
    : juce::AudioProcessorEditor (p),
      quorvaneProcessor (p),
      lookAndFeel (makeFaceplateTypeface()),
      layout (FaceplateLayout::parse (layoutJson)),
      serialLegend ("SERIAL QVH00022", lookAndFeel.typeface),
      updateNotice (p.getUpdateCheck(), lookAndFeel.typeface),
      presetBar (p.presetManager, lookAndFeel.typeface)
{
    auto& tree = quorvaneProcessor.parameters;

    setLookAndFeel (&lookAndFeel);

    // Tab and Shift+Tab go round the strip and the faceplate and never leave the editor. The
    // editor itself takes the focus when the window gets it, so the first Tab lands on the
    // first control and shows it.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setWantsKeyboardFocus (true);

    // Bounds here are layout units, not window pixels, and they stay fixed; resized() changes only
    // the transform.
    faceplate.setBounds (0, stripHeight, juce::roundToInt (layout.width), juce::roundToInt (layout.height));
    addAndMakeVisible (faceplate);

    const auto litLegends = resourceImage ("panel_lit_png");
    const auto capLight = resourceImage ("cap_light_png");

    for (auto& entry : layout.knobs)
    {
        auto* parameter = tree.getParameter (entry.param);
        // Skipping an entry leaves `knobs` shorter than `layout.knobs`, so the two cannot share an
        // index; findKnob() allows for this.
        if (parameter == nullptr)
            continue;

        auto knob = std::make_unique<FaceplateKnob> (entry, *parameter, resourceImage (capResourceFor (entry.colour).toRawUTF8()),
                                                     capLight, litLegends, layout.assetScale, &faceplate);
        knob->setDescription (printedLegend (entry.param));
        faceplate.addAndMakeVisible (*knob);
        sliderAttachments.push_back (std::make_unique<PolledSliderAttachment> (*parameter, *knob));

        if (const auto& first = entry.alternates[0]; first.has_value())
        {
            knob->setAlternateImages (1, resourceImage ("panel_alt_png"), resourceImage ("panel_lit_alt_png"));
            // Slot n is described by alternates[n - 1]: slot 2 reads alternates[1] and loads
            // "panel_alt2_png" and "panel_lit_alt2_png".
            for (int slot = 2; slot <= 4; ++slot)
                if (entry.alternates[(size_t) slot - 1].has_value())
                    knob->setAlternateImages (slot, resourceImage (("panel_alt" + juce::String (slot) + "_png").toRawUTF8()),
                                              resourceImage (("panel_lit_alt" + juce::String (slot) + "_png").toRawUTF8()));

            DualScale scale;
            // The raw pointer stays valid after the knob moves into `knobs` below, since only the
            // owning pointer moves and not the knob.
            scale.knob = knob.get();
            // An index rather than a pointer, because updateScales() replaces the attachment
            // stored in this place.
            scale.attachmentIndex = sliderAttachments.size() - 1;
            // Null when the layout names an unknown switch parameter; updateScales() then reads
            // the switch as 0.
            scale.switchValue = tree.getRawParameterValue (first->switchParam);
            scale.showFrom1 = first->showFrom;
            scale.params[0] = entry.param;
            scale.params[1] = first->param;
            // An absent alternate leaves its parameter name empty, and updateScales() passes over
            // such a slot.
            for (size_t slot = 2; slot <= 3; ++slot)
            {
                if (const auto& alt = entry.alternates[slot - 1]; alt.has_value())
                {
                    scale.params[slot] = alt->param;
                    (slot == 2 ? scale.showFrom2 : scale.showFrom3) = alt->showFrom;
                }
            }
            dualScales.push_back (std::move (scale));
        }

        knobs.push_back (std::move (knob));
    }

    for (auto& entry : layout.buttons)
    {
        auto* parameter = tree.getParameter (entry.param);
        if (parameter == nullptr)
            continue;
        auto button = std::make_unique<InButton> (entry);
        button->setDescription (printedLegend (entry.param));
        faceplate.addAndMakeVisible (*button);
        buttonAttachments.push_back (std::make_unique<PolledButtonAttachment> (*parameter, *button));
        inButtons.push_back (std::move (button));
    }

    for (auto& entry : layout.switches)
    {
        auto* parameter = tree.getParameter (entry.param);
        if (parameter == nullptr)
            continue;
        auto lever = std::make_unique<ChromeSwitch> (entry, resourceImage (entry.isHorizontal() ? "toggle_horizontal_png" : "toggle_vertical_png"));
        lever->setDescription (printedLegend (entry.param));
        faceplate.addAndMakeVisible (*lever);
        buttonAttachments.push_back (std::make_unique<PolledButtonAttachment> (*parameter, *lever));
        // The attachment's constructor has already polled the parameter, so the lever holds its
        // real state by now.
        lever->settle();
        switches.push_back (std::move (lever));
    }

    // Binds the switchable knobs before the first tick. Their currentParam is still empty, so this
    // call attaches each of them even if its switch selects scale 0.
    updateScales();

    {
        // All three kinds go into one list because the Tab order runs across them, row by row.
        std::vector<std::pair<juce::Component*, juce::Point<float>>> controls;
        for (auto& knob : knobs)
            controls.emplace_back (knob.get(), knob->getLayoutOrigin() + knob->getLocalCentre());
        for (auto& lever : switches)
            controls.emplace_back (lever.get(), lever->getBounds().toFloat().getCentre());
        for (auto& button : inButtons)
            controls.emplace_back (button.get(), button->getBounds().toFloat().getCentre());
        setReadingOrder (std::move (controls));
    }

    bypassValue = tree.getRawParameterValue (quorvane::params::masterBypass);
    // Bypass on means lamp off. The level is set directly, so the window opens with the lamp at
    // rest; later changes fade in animateLamp().
    lampLevel = (bypassValue != nullptr && bypassValue->load() >= 0.5f) ? 0.0f : 1.0f;
    for (auto& button : inButtons)
        button->setLamp (lampLevel);

    serialLegend.setBounds (74, 71, 300, 20);
    faceplate.addAndMakeVisible (serialLegend);
    updateNotice.setBounds (74, 115, 230, 20);
    faceplate.addAndMakeVisible (updateNotice);

    auto help = quorvane::presets::helpContent();
    presetBar.tips = std::move (help.tips);
    presetBar.sections = std::move (help.sections);
    presetBar.versionText = "Version " QUORVANE_VERSION " (QVH00022)";
    presetBar.setBounds (0, 0, juce::roundToInt (layout.width), stripHeight);
    addAndMakeVisible (presetBar);

    // 33 ms gives about 30 ticks a second.
    startTimer (tickIntervalMs);

    const auto percent = quorvane::window::initialPercent (layout.width);
    presetBar.sizePercent = percent;
    presetBar.onSize = [this] (int chosen)
    { applySizeChoice (chosen); };
    // Calls applySize() and not applySizeChoice(), so a size picked by the display rule is not
    // stored as if the user had chosen it.
    applySize (percent);
}

// The window may outlive the editor, so the key listener, a member, has to come off it first. The
// look-and-feel is a member too and must be detached before it is destroyed. Attachments are
// declared after their widgets, so they are destroyed earlier and can still unregister from them.
QuorvaneEffectsAudioProcessorEditor::~QuorvaneEffectsAudioProcessorEditor()
{
    if (windowKeySource != nullptr)
        windowKeySource->removeKeyListener (&windowKeys);
    stopTimer();
    setLookAndFeel (nullptr);
}

void QuorvaneEffectsAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (backdrop));
}

void QuorvaneEffectsAudioProcessorEditor::resized()
{
    // The strip's dialogs stay centred on the window, whatever its size.
    for (auto* child : getChildren())
        if (auto* dialog = dynamic_cast<juce::AlertWindow*> (child))
            quorvane::presets::PresetBar::placeDialog (*dialog, *this);

    if (layout.width <= 0.0f || layout.height <= 0.0f)
        return;
    // Converts layout units to window pixels for both children. In a window 900 wide, a 1200-unit
    // layout scales by 0.75, so the faceplate's top edge at 54 lands at 40.5, right under the
    // scaled strip.
    const auto transform = juce::AffineTransform::scale ((float) getWidth() / layout.width,
                                                         (float) getHeight() / (layout.height + (float) stripHeight));
    faceplate.setTransform (transform);
    presetBar.setTransform (transform);
}

// Reached both through the editor's own focus and, by way of WindowKeys, from the window around
// it. False leaves the key to others; true means the focus step was made here.
bool QuorvaneEffectsAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // Only from outside the controls: among them the framework's own Tab step goes round.
    auto* focused = getCurrentlyFocusedComponent();
    if (key.getKeyCode() != juce::KeyPress::tabKey || isParentOf (focused) || ! isShowing())
        return false;

    // Entering the controls from the editor itself, from a window where nothing holds the focus
    // or from the host's own buttons in it. The framework's Tab step works from a control, so
    // step from the far end and let it wrap round to the near one: the control then knows that
    // the Tab key brought the focus.
    const auto forwards = ! key.getModifiers().isShiftDown();
    const auto all = createKeyboardFocusTraverser()->getAllComponents (this);
    if (all.empty())
        return false;
    (forwards ? all.back() : all.front())->moveKeyboardFocusToSibling (forwards);
    return true;
}

void QuorvaneEffectsAudioProcessorEditor::parentHierarchyChanged()
{
    auto* top = getTopLevelComponent();
    // Without a parent the editor is its own top level, and its keyPressed() hears the keys
    // already.
    if (top == this)
        top = nullptr;
    // The hierarchy can change without the window changing; returning here leaves the existing
    // registration alone.
    if (windowKeySource.getComponent() == top)
        return;
    // The safe pointer reads null once the old window is deleted, and then there is nothing to
    // unregister from.
    if (windowKeySource != nullptr)
        windowKeySource->removeKeyListener (&windowKeys);
    windowKeySource = top;
    if (top != nullptr)
        top->addKeyListener (&windowKeys);
}

void QuorvaneEffectsAudioProcessorEditor::timerCallback()
{
    // Scales come first, so the polls below already use the parameter each knob now shows.
    updateScales();
    for (auto& attachment : sliderAttachments)
        attachment->poll();
    for (auto& attachment : buttonAttachments)
        attachment->poll();
    animateLamp();
}

void QuorvaneEffectsAudioProcessorEditor::updateScales()
{
    auto& tree = quorvaneProcessor.parameters;

    for (auto& d : dualScales)
    {
        // Read once, so that all the comparisons below judge the same value even if the parameter
        // changes meanwhile.
        const auto v = d.switchValue != nullptr ? d.switchValue->load() : 0.0f;

        int index = 0;
        // Tests run from the highest slot down, because a value past a later threshold is usually
        // past the earlier ones too. With thresholds 0.5 and 1.5, a value of 1 selects scale 1 and
        // a value of 2 selects scale 2.
        if (d.params[3].isNotEmpty() && v >= d.showFrom3)
            index = 3;
        else if (d.params[2].isNotEmpty() && v >= d.showFrom2)
            index = 2;
        else if (v >= d.showFrom1)
            index = 1;

        const auto& id = d.params[(size_t) index];
        if (index == d.knob->getActiveScale() && id == d.currentParam)
            continue;

        // A scale naming no parameter keeps the knob where it is.
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
            continue;

        // A drag in progress keeps its gesture balanced: the old parameter's is closed here and
        // the new one's opened, so the release closes a gesture that was begun.
        const auto dragging = d.knob->isGestureOpen();
        if (dragging && d.knob->getParameter().paramID != id)
            d.knob->getParameter().endChangeGesture();

        d.currentParam = id;
        auto& attachment = sliderAttachments[d.attachmentIndex];
        // The old attachment goes before the knob changes scale; while it still listened, a value
        // change made by the knob could be written to the old parameter.
        attachment.reset();
        // Taken before setScale(), so the check below can tell whether the parameter really
        // changed.
        const auto wasParameter = &d.knob->getParameter();
        d.knob->setScale (index, *parameter);
        d.knob->setDescription (printedLegend (id));
        attachment = std::make_unique<PolledSliderAttachment> (*parameter, *d.knob);
        // The parameter keeps its default normalised, so it is converted into the new parameter's
        // own range.
        d.knob->setDoubleClickReturnValue (true, parameter->convertFrom0to1 (parameter->getDefaultValue()),
                                           juce::ModifierKeys::altModifier);

        // Pairs with the endChangeGesture() above. Two scales that share a parameter keep the
        // gesture already open.
        if (dragging && wasParameter != parameter)
            parameter->beginChangeGesture();
    }
}

void QuorvaneEffectsAudioProcessorEditor::animateLamp()
{
    const auto target = (bypassValue != nullptr && bypassValue->load() >= 0.5f) ? 0.0f : 1.0f;
    if (juce::approximatelyEqual (lampLevel, target))
        return;

    // Each tick covers 30 % of what is left: from 1 towards 0 it goes 0.7, 0.49, 0.343. The snap
    // below ends the fade after 13 ticks, about 0.43 s, and the early return then spares the
    // buttons further updates.
    lampLevel += (target - lampLevel) * 0.3f;
    if (std::abs (target - lampLevel) < 0.01f)
        lampLevel = target;

    for (auto& button : inButtons)
        button->setLamp (lampLevel);
}

// For a layout with a width of 1200 and an aspect of 2, 100 % gives 900 by 450 and 150 % gives
// 1350 by 675. The limits for dragging are 750 by 375 and 1800 by 900, so every offered size lies
// within them.
void QuorvaneEffectsAudioProcessorEditor::applySize (int percent)
{
    const auto w = layout.width;
    const auto aspect = editorAspect (layout);
    if (w <= 0.0f || aspect <= 0.0f)
        return;

    setResizable (true, true);
    setResizeLimits (juce::roundToInt (0.625f * w), juce::roundToInt (0.625f * w / aspect),
                     juce::roundToInt (1.5f * w), juce::roundToInt (1.5f * w / aspect));
    if (auto* c = getConstrainer())
        c->setFixedAspectRatio ((double) aspect);

    const auto width = juce::roundToInt ((float) percent * 0.75f / 100.0f * w);
    // The height comes from the rounded width, which keeps the pair as close to the aspect as
    // whole pixels allow.
    setSize (width, juce::roundToInt ((float) width / aspect));
}

void QuorvaneEffectsAudioProcessorEditor::applySizeChoice (int percent)
{
    auto& file = quorvane::window::settings();
    if (file.getValue ("windowSize") != juce::String (percent))
        file.setValue ("windowSize", percent);
    // Tested apart from the comparison above, so a change still waiting is written even when the
    // same size is chosen again.
    if (file.needsToBeSaved())
        file.saveIfNeeded();

    presetBar.sizePercent = percent;
    applySize (percent);
    // Must follow applySize(), since it measures the window at its new size.
    keepWindowOnDisplay();
}

void QuorvaneEffectsAudioProcessorEditor::keepWindowOnDisplay()
{
    // The Standalone's window follows the editor's size and grows from its top-left corner, which
    // can take the help button and the output section past the display's edge. It moves only as
    // far as brings it back; a host's window is the host's to place.
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;
    auto* window = getTopLevelComponent();
    auto* peer = window->getPeer();
    if (! window->isOnDesktop() || peer == nullptr)
        return;

    // The window system's frame counts too, where it has said how thick it is.
    const auto frame = peer->getFrameSizeIfPresent();
    const auto outer = (frame ? *frame : juce::BorderSize<int>()).addedTo (window->getScreenBounds());
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (outer);
    if (display == nullptr)
        return;
    const auto area = display->userArea;
    // The inner jmax keeps the upper limit from falling below the lower one when the window is
    // larger than the display; such a window is pinned to the left or top edge. Otherwise, on an
    // area from 0 to 1440, a window 1350 wide at x = 200 moves to 90.
    const juce::Point<int> inside (juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - outer.getWidth()), outer.getX()),
                                   juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - outer.getHeight()), outer.getY()));
    // Moves by the difference, because `outer` includes the frame and the window's own position
    // does not.
    if (inside != outer.getPosition())
        window->setTopLeftPosition (window->getPosition() + (inside - outer.getPosition()));
}

// Finds a knob by its layout entry's own parameter, even while it shows an alternate scale. `i`
// walks the entries and `n` the knobs that were made: if the second of three entries was skipped,
// the third is at i = 2 but n = 1. The editor keeps ownership of the result.
FaceplateKnob* QuorvaneEffectsAudioProcessorEditor::findKnob (const juce::String& layoutParam) const
{
    for (size_t i = 0, n = 0; i < layout.knobs.size() && n < knobs.size(); ++i)
    {
        if (quorvaneProcessor.parameters.getParameter (layout.knobs[i].param) == nullptr)
            continue;
        if (layout.knobs[i].param == layoutParam)
            return knobs[n].get();
        ++n;
    }
    return nullptr;
}

// Matches on the lever's component title, so it works only while that title equals the parameter
// ID. Null when none matches.
ChromeSwitch* QuorvaneEffectsAudioProcessorEditor::findSwitch (const juce::String& param) const
{
    for (auto& lever : switches)
        if (lever->getTitle() == param)
            return lever.get();
    return nullptr;
}

// Ownership of the new editor passes to the caller.
juce::AudioProcessorEditor* createFaceplateEditor (QuorvaneEffectsAudioProcessor& processor)
{
    return new QuorvaneEffectsAudioProcessorEditor (processor);
}
