#pragma once

// Shared by the tests that load the built VST3 and LV2 binaries through the framework's hosting.

#include "Waiting.h"
#include "tools/HostedPlugin.h"
#include "tools/MessageLoop.h"

#include <gtest/gtest.h>

namespace quorvane::test
{
struct Format
{
    const char* name;
    const char* bundle;
};

inline void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

/** An LV2 host hears the values the plug-in changes by itself (the IN/POWER mirror, programs
    restored without their port values) only through the plug-in's editor, which writes them to
    the host's control ports; a VST3 host hears them anyway. Null for VST3. */
inline std::unique_ptr<juce::AudioProcessorEditor> editorWhereTheHostNeedsIt (juce::AudioPluginInstance& p, bool vst3)
{
    return std::unique_ptr<juce::AudioProcessorEditor> (vst3 ? nullptr : p.createEditor());
}

/** A WAV file a host or tool wrote; null when it cannot be read. */
inline std::unique_ptr<juce::AudioBuffer<float>> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    auto buffer = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (buffer.get(), 0, (int) reader->lengthInSamples, 0, true, true);
    return buffer;
}

/** Parameter changes reach an LV2 plug-in, and its replies reach the host, only inside run();
    the plug-in's own message-thread work runs in between. */
inline void runBlocks (juce::AudioPluginInstance& p, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        quorvane::hosting::runMessageLoopFor (5);
    }
}

/** Runs blocks of 256 samples (the plug-in must be prepared for them), with the message loop in
    between, until `condition` holds; false once the generous bound has passed without it. */
template <typename Condition>
bool runBlocksUntil (juce::AudioPluginInstance& p, Condition&& condition, int timeoutMs = defaultWaitMs)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    return pollUntil (condition, timeoutMs, [&]
    {
        buffer.clear();
        p.processBlock (buffer, midi);
        quorvane::hosting::runMessageLoopFor (1);
    });
}

/** Our parameter with this name, as the host lists it. The LV2 host adds its own "Bypass" for
    the enabled port, so the identifier decides where it is known. */
inline juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& p, const juce::String& name)
{
    juce::AudioProcessorParameter* match = nullptr;
    for (auto* param : p.getParameters())
    {
        if (param->getName (100) != name)
            continue;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (param))
            if (hosted->getParameterID().containsIgnoreCase ("masterBypass") || name != "Bypass")
                return param;
        match = param;
    }
    return match;
}

/** The plug-in's own state element inside bytes that a host's format wraps around it: our
    block starts with its magic number wherever the wrapper puts it. */
inline std::unique_ptr<juce::XmlElement> stateXmlIn (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    for (size_t i = 0; i + 8 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "VC2!", 4) == 0)
            return juce::AudioProcessor::getXmlFromBinary (data + i, (int) (bytes.getSize() - i));
    return {};
}

/** Our state element in an LV2 state in Turtle, which holds our block as a quoted string under
    ":StateString". */
inline std::unique_ptr<juce::XmlElement> stateXmlInLv2Turtle (const juce::String& turtle)
{
    const auto literal = turtle.fromFirstOccurrenceOf (":StateString>", false, false)
                             .fromFirstOccurrenceOf ("\"", false, false)
                             .trimCharactersAtStart ("\"");
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (literal.upToFirstOccurrenceOf ("\"", false, false));
    return stateXmlIn (inner);
}

/** The plug-in's own state element, dug out of whatever the host's format wraps it in. */
inline std::unique_ptr<juce::XmlElement> pluginStateXml (juce::AudioPluginInstance& p, bool vst3)
{
    juce::MemoryBlock host;
    p.getStateInformation (host);
    if (! vst3)
        return stateXmlInLv2Turtle (host.toString());

    const auto wrapper = juce::AudioProcessor::getXmlFromBinary (host.getData(), (int) host.getSize());
    auto* component = wrapper != nullptr ? wrapper->getChildByName ("IComponent") : nullptr;
    if (component == nullptr)
        return {};
    juce::MemoryBlock inner;
    inner.fromBase64Encoding (component->getAllSubText().trim());
    return stateXmlIn (inner);
}
} // namespace quorvane::test
