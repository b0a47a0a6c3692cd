#pragma once

#include "Waiting.h"
#include "processor/PluginProcessor.h"
#include "tools/MessageLoop.h"

#include <gtest/gtest.h>

namespace quorvane::test
{
inline juce::RangedAudioParameter& param (QuorvaneEffectsAudioProcessor& p, const char* id)
{
    auto* parameter = p.parameters.getParameter (id);
    if (parameter == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *parameter;
}

/** Sets a parameter by its plain value, as a host would. */
inline void setPlain (QuorvaneEffectsAudioProcessor& p, const char* id, float plain)
{
    auto& parameter = param (p, id);
    parameter.setValueNotifyingHost (parameter.convertTo0to1 (plain));
}

inline float plain (QuorvaneEffectsAudioProcessor& p, const char* id)
{
    return p.parameters.getRawParameterValue (id)->load();
}

/** Delivers pending asynchronous updates and timers for a while. */
inline void pumpMessages (int milliseconds = 20)
{
    quorvane::hosting::runMessageLoopFor (milliseconds);
}
} // namespace quorvane::test
