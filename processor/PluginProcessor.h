#pragma once

#include <JuceHeader.h>

#include "dsp/Controls.h"
#include "dsp/TremoloChain.h"
#include "presets/PresetManager.h"
#include "processor/FormatClientAnswers.h"
#include "state/Parameters.h"
#include "update/UpdateCheckHolder.h"

#include <array>
#include <map>
#include <optional>

namespace quorvane::update
{
class UpdateCheckHolder;
}

/** Holds the message thread from the start of the processor's destructor until its last member
    and base have gone. Some wrappers (LV2 on Linux) run the plug-in's message loop on a thread of
    their own and destroy the processor on the host's thread, where the parameter tree's timer
    would otherwise write to the tree while it goes. Listed first, so it is destroyed last. */
class MessageThreadHold
{
protected:
    void holdMessageThread() { messageThreadHeld.emplace(); }

private:
    std::optional<juce::MessageManagerLock> messageThreadHeld;
};

class QuorvaneEffectsAudioProcessor : private MessageThreadHold,
                                      public juce::AudioProcessor,
                                      public juce::AudioProcessorValueTreeState::Listener,
                                      public FormatClientAnswers
{
public:
    using Transport = quorvane::dsp::Transport;

    static constexpr int stateVersion = 13;
    static constexpr const auto& tremoloSpeedsHz = quorvane::tremoloSpeedsHz;

    QuorvaneEffectsAudioProcessor();
    ~QuorvaneEffectsAudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorParameter* getBypassParameter() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    bool mayPrepareOnAudioThread() const override;
    bool choosingTheShownProgramLoadsNothing() const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;

    /** Sets the switch of the IN/POWER pair that did not change last to the opposite of the one
        that did, when a change is pending. Message thread: the processor's own timer calls it
        every `mirrorPeriodMs`; tests and offline tools without a message loop call it to settle. */
    void mirrorInAndPower();

    /** How often the message thread looks for an IN or POWER change to mirror, in milliseconds. */
    static constexpr int mirrorPeriodMs = 20;

    /** How long, from the message loop's first pass after a restore, a host's request for the
        preset the state names still counts as the host choosing it again (and is ignored once),
        unless audio runs sooner; milliseconds. */
    static constexpr int restoredPresetHoldMs = 2000;

    /** A pass of the message loop at `nowMs` (`juce::Time::getMillisecondCounter`): the first
        after a restore starts the hold's time, a later one ends the hold once that time is up.
        Message thread: the processor's timer calls it, so that a host that never runs audio for
        the track still lets the musician choose the preset; tests call it with times of their own. */
    void expireRestoredPreset (juce::uint32 nowMs);

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();
    static void migrateSettings (juce::XmlElement& xml, int fromVersion);

    /** The raw value cell for an identifier: the tree's own, or a fallback cell that keeps
        `fallback` for identifiers this product does not register. Message thread, construction. */
    std::atomic<float>* rawValueFor (const juce::String& id, float fallback);

    /** The process's update check, shared by every instance; null when there is none. */
    quorvane::update::UpdateCheck* getUpdateCheck() const noexcept { return updateCheckHolder != nullptr ? updateCheckHolder->getCheck() : nullptr; }

    juce::AudioProcessorValueTreeState parameters;
    quorvane::presets::PresetManager presetManager;

private:
    /** The program the host is shown: the factory index, or 0 for an edited or user preset. */
    int reportedProgram();

    void publishRunningValues();
    /** Whether a host's request for `index` only chooses again the preset a restored state names. */
    bool reselectsRestoredPreset (int index);
    Transport gatherTransport();
    void process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept;
    quorvane::dsp::Controls readControls() const noexcept;

    std::shared_ptr<quorvane::update::UpdateCheckHolder> updateCheckHolder;
    std::atomic<int> mirrorSource { 0 };
    /** The factory preset the last restored state names and when the message loop first saw it,
        in one word so that no reader pairs one restore's preset with another's time; 0 for none.
        Cleared when audio runs or the hold expires. */
    std::atomic<juce::uint64> restoredPreset { 0 };
    std::map<juce::String, std::unique_ptr<std::atomic<float>>> fallbackValues;

    /** Raw value cells in the order of the parameter table; read by the audio thread. */
    std::array<std::atomic<float>*, quorvane::params::table.size()> raw {};

    quorvane::dsp::TremoloChain chain;
    quorvane::dsp::TransportFollower transportFollower;

    /** Runs the IN/POWER mirror and ends the restored preset's hold on the message thread;
        stopped before anything it touches goes. */
    struct MessageThreadTimer : juce::Timer
    {
        explicit MessageThreadTimer (QuorvaneEffectsAudioProcessor& p) : processor (p) {}
        void timerCallback() override
        {
            processor.mirrorInAndPower();
            processor.expireRestoredPreset (juce::Time::getMillisecondCounter());
        }
        QuorvaneEffectsAudioProcessor& processor;
    };
    MessageThreadTimer messageThreadTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorvaneEffectsAudioProcessor)
};

/** The faceplate, made where the editor's code lives: the processor sees no editor header. */
juce::AudioProcessorEditor* createFaceplateEditor (QuorvaneEffectsAudioProcessor& processor);
