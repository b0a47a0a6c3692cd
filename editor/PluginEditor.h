#pragma once

#include <JuceHeader.h>

#include "common/Palette.h"
#include "presets/HelpText.h"
#include "presets/PresetBar.h"

#include "editor/FaceplateLayout.h"
#include "editor/FaceplateWidgets.h"
#include "editor/PolledAttachments.h"
#include "processor/PluginProcessor.h"
#include "update/UpdateNotice.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvane::window
{
/** The window sizes offered, in percent of 0.75 × the layout width. */
inline constexpr std::array<int, 3> choices { 100, 125, 150 };

/** The per-user settings shared by every instance in the process (key "windowSize"). */
juce::PropertiesFile& settings();

/** The size a new editor opens at: the stored choice, else by the primary display's width. */
int initialPercent (float layoutWidth);

/** Replaces the primary display's user-area width in the first-size rule (tests only);
    nullopt asks the desktop again. A width of 0 stands for "no display". */
void overrideDisplayWidth (std::optional<int> width);
} // namespace quorvane::window

class QuorvaneEffectsAudioProcessorEditor : public juce::AudioProcessorEditor,
                                            private juce::Timer
{
public:
    static constexpr juce::uint32 backdrop = quorvane::palette::backdrop;
    static constexpr int stripHeight = 54;
    static constexpr int tickIntervalMs = 33;

    /** The faceplate picture, parent of every faceplate widget. */
    class Faceplate : public juce::Component
    {
    public:
        Faceplate();
        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;

        juce::Image background;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Faceplate)
    };

    /** A knob that shows another printed scale, and drives another parameter, while a switch
        parameter selects it. */
    struct DualScale
    {
        FaceplateKnob* knob = nullptr;
        size_t attachmentIndex = 0;
        std::atomic<float>* switchValue = nullptr;
        float showFrom1 = 0.5f, showFrom2 = 1.0e9f, showFrom3 = 1.0e9f;
        std::array<juce::String, 4> params;
        juce::String currentParam;
    };

    explicit QuorvaneEffectsAudioProcessorEditor (QuorvaneEffectsAudioProcessor&);
    /** An editor for another layout document than the embedded one (tests and tools). */
    QuorvaneEffectsAudioProcessorEditor (QuorvaneEffectsAudioProcessor&, const juce::String& layoutJson);
    ~QuorvaneEffectsAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Tab or Shift+Tab while the focus is not on one of the controls enters them. */
    bool keyPressed (const juce::KeyPress&) override;
    void parentHierarchyChanged() override;
    /** Every frame: the knobs' scales, the widgets' values and the lamp follow what runs. */
    void timerCallback() override;

    /** Attaches every switchable knob to the scale its switch selects now. */
    void updateScales();

    /** Stores a window size choice and applies it (the preset strip's size menu); the
        Standalone's window, grown past the display's edge, moves back onto it. */
    void applySizeChoice (int percent);

    // Inspection, for tests and tools.
    Faceplate& getFaceplate() noexcept { return faceplate; }
    const FaceplateLayout& getLayout() const noexcept { return layout; }
    FaceplateKnob* findKnob (const juce::String& layoutParam) const;
    ChromeSwitch* findSwitch (const juce::String& param) const;
    const std::vector<std::unique_ptr<FaceplateKnob>>& getKnobs() const noexcept { return knobs; }
    const std::vector<std::unique_ptr<InButton>>& getInButtons() const noexcept { return inButtons; }
    const std::vector<std::unique_ptr<ChromeSwitch>>& getSwitches() const noexcept { return switches; }
    float getLampLevel() const noexcept { return lampLevel; }
    quorvane::presets::PresetBar& getPresetBar() noexcept { return presetBar; }

private:
    /** Hears keys on the host's window, which reach no component of ours while nothing there
        holds the focus (a window just opened) or the host's own buttons do: a Tab then still
        enters the controls. */
    struct WindowKeys : juce::KeyListener
    {
        explicit WindowKeys (QuorvaneEffectsAudioProcessorEditor& e) : editor (e) {}
        bool keyPressed (const juce::KeyPress& key, juce::Component*) override { return editor.keyPressed (key); }
        QuorvaneEffectsAudioProcessorEditor& editor;
    };

    void applySize (int percent);
    void keepWindowOnDisplay();
    void animateLamp();

    QuorvaneEffectsAudioProcessor& quorvaneProcessor;

    FaceplateLookAndFeel lookAndFeel;
    FaceplateLayout layout;
    Faceplate faceplate;
    std::vector<std::unique_ptr<FaceplateKnob>> knobs;
    std::vector<std::unique_ptr<PolledSliderAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<InButton>> inButtons;
    std::vector<std::unique_ptr<ChromeSwitch>> switches;
    std::vector<DualScale> dualScales;
    std::atomic<float>* bypassValue = nullptr;
    float lampLevel = 1.0f;
    std::vector<std::unique_ptr<PolledButtonAttachment>> buttonAttachments;
    PrintedLegend serialLegend;
    quorvane::update::UpdateNotice updateNotice;
    juce::TooltipWindow tooltipWindow { this };
    quorvane::presets::PresetBar presetBar;
    WindowKeys windowKeys { *this };
    juce::Component::SafePointer<juce::Component> windowKeySource;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneEffectsAudioProcessorEditor)
};
