// Nanoseconds per stereo frame of the whole processBlock, against a floor of eight
// double-precision biquad steps per stereo frame (the crossover's irreducible filtering).

#include "dsp/BiquadSection.h"
#include "processor/Parameters.h"
#include "processor/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
enum class Settings
{
    defaults,
    heavy,
    mono
};

void setPlain (QuorvaneEffectsAudioProcessor& p, const char* id, float plain)
{
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void processBlock (benchmark::State& state, Settings settings)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    const auto blockSize = (int) state.range (0);
    const auto channels = settings == Settings::mono ? 1 : 2;

    QuorvaneEffectsAudioProcessor processor;
    if (settings == Settings::mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::mono());
        processor.setBusesLayout (layout);
    }
    if (settings == Settings::heavy)
    {
        namespace ids = quorvane::params;
        setPlain (processor, ids::tremoloDrive, 100.0f);
        setPlain (processor, ids::tremoloShape, 75.0f);
        setPlain (processor, ids::tremoloStereo, 100.0f);
        setPlain (processor, ids::tremoloSync, 1.0f);
    }
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> source (channels, blockSize);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, dist (rng));
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void floorBiquads (benchmark::State& state)
{
    const auto blockSize = (int) state.range (0);
    quorvane::dsp::BiquadSection sections[4];
    for (int s = 0; s < 4; s += 2)
        quorvane::dsp::designCrossover (900.0, 48000.0, sections[s], sections[s + 1]);

    std::vector<float> left ((size_t) blockSize), right ((size_t) blockSize);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int i = 0; i < blockSize; ++i)
    {
        left[(size_t) i] = dist (rng);
        right[(size_t) i] = dist (rng);
    }

    for (auto _ : state)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            double l = left[(size_t) i], r = right[(size_t) i];
            for (auto& s : sections)
            {
                l = s.process (l, 0);
                r = s.process (r, 1);
            }
            left[(size_t) i] = (float) l;
            right[(size_t) i] = (float) r;
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
    }

    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK (floorBiquads)->Arg (32)->Arg (256)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, defaults, Settings::defaults)->Arg (32)->Arg (256)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, heavy, Settings::heavy)->Arg (32)->Arg (256)->Arg (4096);
BENCHMARK_CAPTURE (processBlock, mono, Settings::mono)->Arg (32)->Arg (256)->Arg (4096);

BENCHMARK_MAIN();
