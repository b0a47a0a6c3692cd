#include "processor/PluginProcessor.h"

#include "state/Parameters.h"
#include "state/StateXml.h"
#include "update/UpdateCheckHolder.h"

namespace ids = quorvane::params;

namespace
{
// The restored preset's hold in one word: the preset's index plus one in the low 31 bits; once
// the message thread has seen it, `seenBit` and that pass's millisecond counter in the high 32.
// The audio thread clears it, so it must not lock.
static_assert (std::atomic<juce::uint64>::is_always_lock_free);
constexpr juce::uint64 seenBit = juce::uint64 (1) << 31;

juce::uint64 holdFor (int index) { return index < 0 ? 0 : (juce::uint64) (index + 1); }

int heldIndex (juce::uint64 hold) { return (int) (hold & (seenBit - 1)) - 1; }
} // namespace

QuorvaneEffectsAudioProcessor::QuorvaneEffectsAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, nullptr, "Parameters", createParameterLayout()),
      presetManager (parameters, stateVersion, migrateSettings, QUORVANE_PRODUCT_NAME,
                     { "Quorvane Effects", "Quorvane Tape Delay", "Quorvane Reverb", "Quorvane Harmonic Tremolo",
                       "Quorvane Modulation" },
                     quorvane::effects::tremoloPresets()),
      updateCheckHolder (quorvane::update::UpdateCheckHolder::acquire())
{
    constexpr quorvane::dsp::Controls defaults;
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = rawValueFor (quorvane::params::table[i].id, defaults.*quorvane::params::table[i].control);

    // The parameters already hold the first preset's values, so it is only recorded.
    if (const auto& factory = presetManager.getFactory(); ! factory.empty())
        presetManager.loaded (factory.front().name, 0, {});
    presetManager.onChange = [this]
    { updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true)); };

    parameters.addParameterListener (ids::tremoloOn, this);
    parameters.addParameterListener (ids::masterBypass, this);
    messageThreadTimer.startTimer (mirrorPeriodMs);
}

QuorvaneEffectsAudioProcessor::~QuorvaneEffectsAudioProcessor()
{
    // No timer pass of ours or of the parameter tree is half-way through this object while it goes.
    holdMessageThread();
    messageThreadTimer.stopTimer();
    parameters.removeParameterListener (ids::tremoloOn, this);
    parameters.removeParameterListener (ids::masterBypass, this);
}

juce::AudioProcessorValueTreeState::ParameterLayout QuorvaneEffectsAudioProcessor::createParameterLayout()
{
    return quorvane::params::createLayout();
}

std::atomic<float>* QuorvaneEffectsAudioProcessor::rawValueFor (const juce::String& id, float fallback)
{
    if (auto* cell = parameters.getRawParameterValue (id))
        return cell;

    auto& slot = fallbackValues[id];
    slot = std::make_unique<std::atomic<float>> (fallback);
    return slot.get();
}

const juce::String QuorvaneEffectsAudioProcessor::getName() const { return QUORVANE_PRODUCT_NAME; }

bool QuorvaneEffectsAudioProcessor::acceptsMidi() const { return false; }
bool QuorvaneEffectsAudioProcessor::producesMidi() const { return false; }
bool QuorvaneEffectsAudioProcessor::isMidiEffect() const { return false; }
double QuorvaneEffectsAudioProcessor::getTailLengthSeconds() const { return 12.0; }

juce::AudioProcessorParameter* QuorvaneEffectsAudioProcessor::getBypassParameter() const
{
    // Every format's host bypass drives POWER; our LV2 client applies the host's "enabled" port
    // only when the host changes it (tools/framework-patches/lv2-06-enabled-drives-bypass.patch).
    return parameters.getParameter (ids::masterBypass);
}

bool QuorvaneEffectsAudioProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* QuorvaneEffectsAudioProcessor::createEditor()
{
    return createFaceplateEditor (*this);
}

int QuorvaneEffectsAudioProcessor::getNumPrograms()
{
    return std::max (1, (int) presetManager.getFactory().size());
}

const juce::String QuorvaneEffectsAudioProcessor::getProgramName (int index)
{
    const auto& factory = presetManager.getFactory();
    if (index >= 0 && index < (int) factory.size())
        return factory[(size_t) index].name;
    return {};
}

int QuorvaneEffectsAudioProcessor::reportedProgram()
{
    return std::max (0, presetManager.unmodifiedFactoryIndex());
}

int QuorvaneEffectsAudioProcessor::getCurrentProgram() { return reportedProgram(); }

void QuorvaneEffectsAudioProcessor::setCurrentProgram (int index)
{
    if (reselectsRestoredPreset (index) || index == reportedProgram())
        return;
    presetManager.loadFactory (index);
}

// Hosts reopening a session restore the plug-in's state and also choose its last program again,
// some before the state, some after it. Chosen after it, the program would replace the edits the
// state holds with the preset's values. The state is the musician's last word: one request for the
// preset it names, before any audio has run since and soon after the restore, chooses nothing
// new. After that, choosing that preset again reverts its edits as usual.
bool QuorvaneEffectsAudioProcessor::reselectsRestoredPreset (int index)
{
    const auto hold = restoredPreset.exchange (0);
    return index >= 0 && hold != 0 && heldIndex (hold) == index;
}

// A host that leaves an idle track unprocessed never runs audio, and the musician's own choice of
// the restored preset, however much later, would be taken for the host's. The hold lasts from the
// message loop's first pass after the restore, not from the restore: a host that restores a whole
// session on that thread, and chooses the programs after it, is still within it.
void QuorvaneEffectsAudioProcessor::expireRestoredPreset (juce::uint32 nowMs)
{
    auto hold = restoredPreset.load();
    if (hold == 0)
        return;

    // Exchanged only when unchanged, so that a restore on another thread meanwhile is kept.
    if ((hold & seenBit) == 0)
        restoredPreset.compare_exchange_strong (hold, hold | seenBit | ((juce::uint64) nowMs << 32));
    else if (nowMs - (juce::uint32) (hold >> 32) >= (juce::uint32) restoredPresetHoldMs)
        restoredPreset.compare_exchange_strong (hold, 0);
}

void QuorvaneEffectsAudioProcessor::changeProgramName (int, const juce::String&) {}

namespace
{
/** The value a mirror pass gives the switch that did not move last when both read alike, read
    from their values as on or off; both alike means IN on and POWER on, or both off. */
float mirroredValue (bool bothOn) { return bothOn ? 0.0f : 1.0f; }

/** Writes the IN/POWER pair of a state as the pending mirror pass will leave it (`source` as in
    `mirrorSource`): a host may save right after it automated either switch, before the message
    thread has run, and the state must restore to what runs once the pass is done. */
void settleMirroredPair (juce::XmlElement& xml, int source)
{
    auto* on = xml.getChildByAttribute ("id", ids::tremoloOn);
    auto* bypass = xml.getChildByAttribute ("id", ids::masterBypass);
    if (source == 0 || on == nullptr || bypass == nullptr)
        return;

    const auto isOn = on->getDoubleAttribute ("value") >= 0.5;
    if (isOn != (bypass->getDoubleAttribute ("value") >= 0.5))
        return;
    (source == 2 ? on : bypass)->setAttribute ("value", (double) mirroredValue (isOn));
}
} // namespace

void QuorvaneEffectsAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // An LV2 host saves its ports beside this state, and the client records those that would run
    // differently from what runs; with a mirror pass still to come, what runs is not yet what the
    // state will run, so the pass runs first. Elsewhere the state records the pair as the pass
    // will leave it, and saving changes nothing.
    if (wrapperType == wrapperType_LV2 && mirrorSource.load() != 0)
        if (const juce::MessageManagerLock messageThread; messageThread.lockWasGained())
            mirrorInAndPower();

    const auto xml = quorvane::state::toXml (parameters, stateVersion);
    // Read after the values: a change is recorded only once its value is in place.
    settleMirroredPair (*xml, mirrorSource.load());
    presetManager.writeState (*xml);
    copyXmlToBinary (*xml, destData);
}

void QuorvaneEffectsAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = quorvane::state::parseStateBlock (data, sizeInBytes);
    if (xml == nullptr)
        return;

    quorvane::state::loadXml (parameters, stateVersion, migrateSettings, *xml);
    publishRunningValues();

    // After the values, so the preset's snapshot holds the restored ones.
    presetManager.restoreState (*xml);

    // An LV2 host carries a preset's values in its ports and never chooses the program again when
    // it reopens a session, so every program it asks for is the musician's.
    restoredPreset.store (wrapperType == wrapperType_LV2 ? 0 : holdFor (presetManager.getCurrent().index));
}

// The parameter tree compares a restored value with the last legal value it saw, not with the
// parameter's own: a parameter a host left between legal values (0.41 on a switch) keeps showing
// it, and the host never hears what now runs. Every such parameter is told, and so the host.
void QuorvaneEffectsAudioProcessor::publishRunningValues()
{
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        auto* cell = ranged != nullptr ? parameters.getRawParameterValue (ranged->paramID) : nullptr;
        if (cell == nullptr)
            continue;

        const auto running = ranged->convertTo0to1 (cell->load());
        if (std::abs (ranged->getValue() - running) > 1.0e-6f)
            ranged->setValueNotifyingHost (running);
    }
}

void QuorvaneEffectsAudioProcessor::migrateSettings (juce::XmlElement& xml, int fromVersion)
{
    if (fromVersion == 1)
    {
        for (const auto* id : { "delayNote", ids::tremoloNote })
        {
            auto* child = xml.getChildByAttribute ("id", id);
            if (child == nullptr || ! child->hasAttribute ("value"))
                continue;
            // Outside text: an infinite or huge value is no note index and has no integer to round
            // to; loading gives it the default afterwards.
            const auto n = std::round (child->getDoubleAttribute ("value"));
            if (n == 3.0 || n == 4.0)
                child->setAttribute ("value", 7 - (int) n);
        }
    }
    else if (fromVersion == 11)
    {
        for (const auto* id : { "delayDuck", "reverbDuck" })
        {
            if (auto* child = xml.getChildByAttribute ("id", id))
            {
                const auto a = child->getDoubleAttribute ("value", 0.0);
                child->setAttribute ("value", a < 0.0 ? -0.0 : std::min (a, 100.0) * -0.4);
            }
        }
    }
}

bool QuorvaneEffectsAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo());
}

// Runs on the audio thread under automation, so it only records which switch moved: posting the
// mirror from here would lock the message queue, allocate and write to its socket. The timer's pass
// on the message thread does the rest.
void QuorvaneEffectsAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    mirrorSource.store (parameterID == ids::masterBypass ? 2 : 1);
}

void QuorvaneEffectsAudioProcessor::mirrorInAndPower()
{
    // The change stays recorded until the pair differs, so a state saved on another thread while
    // this pass runs still records the pair as the pass leaves it.
    auto source = mirrorSource.load();
    if (source == 0)
        return;

    auto* on = parameters.getParameter (ids::tremoloOn);
    auto* bypass = parameters.getParameter (ids::masterBypass);
    if (on == nullptr || bypass == nullptr)
        return;

    const auto isOn = on->getValue() >= 0.5f;
    if (isOn != (bypass->getValue() >= 0.5f))
    {
        // Unless another change came in meanwhile, which the next pass takes.
        mirrorSource.compare_exchange_strong (source, 0);
        return;
    }

    // Writing it reports it as the last to change; the next pass finds the pair settled.
    auto* target = source == 2 ? on : bypass;
    target->beginChangeGesture();
    target->setValueNotifyingHost (mirroredValue (isOn));
    target->endChangeGesture();
}

namespace
{
template <size_t row, typename Cells>
void readControl (quorvane::dsp::Controls& c, const Cells& raw) noexcept
{
    constexpr auto field = quorvane::params::table[row].control;
    c.*field = raw[row]->load (std::memory_order_relaxed);
}

// One load and one store per row, unrolled at compile time: no lookup of the table per block.
template <typename Cells, size_t... rows>
quorvane::dsp::Controls readEveryControl (const Cells& raw, std::index_sequence<rows...>) noexcept
{
    quorvane::dsp::Controls c;
    (readControl<rows> (c, raw), ...);
    return c;
}
} // namespace

quorvane::dsp::Controls QuorvaneEffectsAudioProcessor::readControls() const noexcept
{
    return readEveryControl (raw, std::make_index_sequence<quorvane::params::table.size()>());
}

QuorvaneEffectsAudioProcessor::Transport QuorvaneEffectsAudioProcessor::gatherTransport()
{
    quorvane::dsp::HostPosition position;

    if (auto* host = getPlayHead())
    {
        if (const auto info = host->getPosition())
        {
            position.hasPosition = true;
            if (const auto bpm = info->getBpm())
            {
                position.hasBpm = true;
                position.bpm = *bpm;
            }
            if (const auto ppq = info->getPpqPosition())
            {
                position.hasPpq = true;
                position.ppq = *ppq;
                position.isPlaying = info->getIsPlaying();
            }
        }
    }

    return transportFollower.resolve (position, chain.getSampleRate());
}

void QuorvaneEffectsAudioProcessor::prepareToPlay (double sampleRate, int)
{
    transportFollower.reset();
    chain.prepare (sampleRate, getTotalNumInputChannels(), readControls(), gatherTransport());
    setLatencySamples (0);
}

void QuorvaneEffectsAudioProcessor::releaseResources() {}

// The chain is prepared in place: nothing grows and nothing is locked (Realtime tests).
bool QuorvaneEffectsAudioProcessor::mayPrepareOnAudioThread() const { return true; }

// setCurrentProgram ignores a request for the program it reports (see there).
bool QuorvaneEffectsAudioProcessor::choosingTheShownProgramLoadsNothing() const { return true; }

void QuorvaneEffectsAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, false);
}

// Reached only from a host or wrapper that bypasses without our POWER parameter: the chain runs
// with power off, so bypassing fades to the dry input and still never lets a non-finite sample
// out, exactly as POWER does.
void QuorvaneEffectsAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    process (buffer, true);
}

void QuorvaneEffectsAudioProcessor::process (juce::AudioBuffer<float>& buffer, bool hostBypassed) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    // Exchanged only when set, so that a restore on another thread since the read is kept.
    if (auto hold = restoredPreset.load (std::memory_order_relaxed); hold != 0)
        restoredPreset.compare_exchange_strong (hold, 0, std::memory_order_relaxed);

    const auto numIn = getTotalNumInputChannels();
    const auto numSamples = buffer.getNumSamples();
    for (auto ch = numIn; ch < getTotalNumOutputChannels() && ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    const auto channels = std::min ({ numIn, chain.getChannels(), buffer.getNumChannels() });
    if (channels <= 0 || ! chain.isPrepared())
        return;

    auto controls = readControls();
    if (hostBypassed)
        controls.masterBypass = 1.0f;

    chain.process (buffer.getArrayOfWritePointers(), channels, numSamples, controls, gatherTransport());
    transportFollower.advance (numSamples);
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new QuorvaneEffectsAudioProcessor();
}
