// Nanoseconds per stereo frame of the whole processBlock, for every instruction-set build of the
// chain this machine runs, against a floor of eight double-precision biquad steps per stereo frame
// (the crossover's irreducible filtering). The floor is built for each instruction set as well, so
// each build is compared with what the same instructions do for plain filtering; the table at the
// end gives the ratios, the median of interleaved rounds.

#include "dsp/BiquadSection.h"
#include "dsp/InstructionSet.h"
#include "state/Parameters.h"
#include "processor/PluginProcessor.h"
#include "tools/BrokenPipes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{
using quorvane::dsp::InstructionSet;

// Registers one Google Benchmark case for every supported instruction set, workload and block
// size, then condenses the timings into a table. The benchmark name is the key that ties the
// stages together: main registers "set/what", the library appends the block size,
// CollectingReporter files results under the full name, and printSummary rebuilds it through
// benchmarkName to look the medians up. The plugin runs choose their build through the setting
// that all chains share, while the floor runs choose theirs by function pointer. Both report
// through the same ns_per_frame counter, so their figures can be divided by each other.
enum class Settings
{
    defaults,
    heavy,      ///< drive 100, shape 75, width 100, synced
    heavyWidth, ///< the same at width 75, where each channel needs its own LFO
    mono
};

const char* getName (Settings s)
{
    switch (s)
    {
        case Settings::defaults: return "defaults";
        case Settings::heavy: return "heavy";
        case Settings::heavyWidth: return "heavy-w75";
        case Settings::mono: return "mono";
    }
    // Reached only by a value outside the enumerators.
    return "?";
}

constexpr Settings allSettings[] { Settings::defaults, Settings::heavy, Settings::heavyWidth, Settings::mono };
constexpr int blockSizes[] { 32, 256, 4096 };

void setPlain (QuorvaneEffectsAudioProcessor& p, const char* id, float plain)
{
    // The host-facing setter takes a normalised 0..1 value, so the plain value goes through the
    // parameter's own range first. The id must name an existing parameter, because the pointer is
    // used unchecked.
    auto* parameter = p.parameters.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void setNsPerFrame (benchmark::State& state, int blockSize)
{
    // Rate plus invert makes the counter elapsed seconds divided by frames. For example, 1000
    // passes of 256 frames in 2.56 ms give 2.56e-3 / 256000 = 1e-8 s, which the reporter turns
    // into 10 ns.
    state.counters["ns_per_frame"] = benchmark::Counter ((double) state.iterations() * blockSize,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void processBlock (benchmark::State& state, InstructionSet set, Settings settings)
{
    // Set again in every run, because the choice is shared by all chains and random interleaving
    // may have left another build selected.
    quorvane::dsp::useInstructionSet (set);
    // Declared before the processor so that it is destroyed after it.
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
    if (settings == Settings::heavy || settings == Settings::heavyWidth)
    {
        namespace ids = quorvane::params;
        setPlain (processor, ids::tremoloDrive, 100.0f);
        setPlain (processor, ids::tremoloShape, 75.0f);
        // Width 100 lets the chain derive the second channel's LFO by negating the first. Width 75
        // makes it compute a second sine, offset by 0.75 × 0.5 = 0.375 cycles.
        setPlain (processor, ids::tremoloStereo, settings == Settings::heavy ? 100.0f : 75.0f);
        setPlain (processor, ids::tremoloSync, 1.0f);
    }
    processor.prepareToPlay (48000.0, blockSize);

    juce::AudioBuffer<float> buffer (channels, blockSize);
    // The fixed seed gives every build and every round identical input.
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    juce::AudioBuffer<float> source (channels, blockSize);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < blockSize; ++i)
            source.setSample (ch, i, dist (rng));
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        // processBlock works in place, so the input is restored before each pass; otherwise the
        // output would be processed again. The copy is inside the timed loop and counts towards
        // the result, but the sizes match, so it allocates nothing.
        buffer.makeCopyOf (source, true);
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    setNsPerFrame (state, blockSize);
}

/** The same noise goes in on every pass: filtering the output again and again would decay it into
    subnormal numbers, and the floor would measure their slow path instead of the filtering. */
struct FloorData
{
    // Each section holds state for two channels, so four sections make the eight steps per frame.
    quorvane::dsp::BiquadSection sections[4];
    std::vector<float> left, right, outLeft, outRight;
};

/** Eight section steps per stereo frame: two Linkwitz-Riley halves per channel, in series. */
inline __attribute__ ((always_inline)) void floorBlock (FloorData& d)
{
    const auto n = d.left.size();
    for (size_t i = 0; i < n; ++i)
    {
        double l = d.left[i], r = d.right[i];
        // Each section's output feeds the next, so the four steps of a channel cannot overlap,
        // while left and right are independent of each other.
        for (auto& s : d.sections)
        {
            l = s.process (l, 0);
            r = s.process (r, 1);
        }
        d.outLeft[i] = (float) l;
        d.outRight[i] = (float) r;
    }
}

__attribute__ ((flatten)) void floorBaseline (FloorData& d) { floorBlock (d); }
#if defined(__x86_64__) && defined(__GNUC__)
// The body is forced inline and flattened, so the filter steps are compiled again here with AVX2
// and FMA. Call it only on a machine that has both.
__attribute__ ((target ("avx2,fma"), flatten)) void floorAvx2 (FloorData& d) { floorBlock (d); }
__attribute__ ((target ("avx2,fma,avx512f,avx512dq,avx512vl,avx512bw"), flatten)) void floorAvx512 (FloorData& d)
{
    floorBlock (d);
}
#endif

void floorBiquads (benchmark::State& state, InstructionSet set)
{
    // The indirect call happens once per block, outside the per-frame loop. Where the dispatch
    // below is compiled out, this baseline build serves every set.
    auto* run = &floorBaseline;
#if defined(__x86_64__) && defined(__GNUC__)
    if (set == InstructionSet::avx2)
        run = &floorAvx2;
    else if (set == InstructionSet::avx512)
        run = &floorAvx512;
#endif
    const auto blockSize = (int) state.range (0);
    FloorData d;
    // Fills sections 0 and 1, then 2 and 3, each as a low-pass and high-pass pair.
    for (int s = 0; s < 4; s += 2)
        quorvane::dsp::designCrossover (900.0, 48000.0, d.sections[s], d.sections[s + 1]);

    std::mt19937 rng (1);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    for (int i = 0; i < blockSize; ++i)
    {
        // Draws alternate between the channels here, whereas processBlock fills one channel after
        // the other, so the two signals differ despite the equal seed.
        d.left.push_back (dist (rng));
        d.right.push_back (dist (rng));
    }
    // floorBlock writes by index and never grows these, so they need their full size beforehand.
    d.outLeft.resize (d.left.size());
    d.outRight.resize (d.right.size());

    const juce::ScopedNoDenormals noDenormals; // as processBlock runs
    for (auto _ : state)
    {
        run (d);
        benchmark::DoNotOptimize (d.outLeft.data());
        benchmark::DoNotOptimize (d.outRight.data());
    }
    setNsPerFrame (state, blockSize);
}

/** Shows the usual console output and keeps every round's ns per frame for the summary. */
class CollectingReporter : public benchmark::ConsoleReporter
{
public:
    std::map<std::string, std::vector<double>> rounds;
    // Used by median() only when no single rounds were collected under that name.
    std::map<std::string, double> medians;

    void ReportRuns (const std::vector<Run>& runs) override
    {
        for (const auto& run : runs)
        {
            if (run.error_occurred || run.counters.count ("ns_per_frame") == 0)
                continue;
            const auto value = run.counters.at ("ns_per_frame").value * 1.0e9; // the counter is in seconds
            // Repetitions of one benchmark share a run name, so their values gather in one vector.
            if (run.run_type == Run::RT_Iteration)
                rounds[run.run_name.str()].push_back (value);
            else if (run.aggregate_name == "median") // only the aggregates are reported
                medians[run.run_name.str()] = value;
        }
        ConsoleReporter::ReportRuns (runs);
    }

    double median (const std::string& name) const
    {
        const auto it = rounds.find (name);
        if (it == rounds.end() || it->second.empty())
        {
            const auto m = medians.find (name);
            // Zero stands for "no result", which printSummary shows as a dash.
            return m != medians.end() ? m->second : 0.0;
        }
        // Sorts a copy, leaving the collected rounds in order. Three rounds 3, 1, 2 give the
        // middle value 2; four rounds 1, 2, 4, 9 give (2 + 4) / 2 = 3.
        auto v = it->second;
        std::sort (v.begin(), v.end());
        return v.size() % 2 != 0 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }
};

std::string benchmarkName (InstructionSet set, const char* what, int blockSize)
{
    // Must stay in step with the names main registers, including the "/256" style suffix that Arg
    // adds; a mismatch would leave table cells empty.
    return std::string (quorvane::dsp::getName (set)) + "/" + what + "/" + std::to_string (blockSize);
}

void printSummary (const CollectingReporter& reporter, const std::vector<InstructionSet>& sets)
{
    std::printf ("\nns per stereo frame, median of the rounds; x floor = ratio to the floor built for the same "
                 "instruction set (x base = to the baseline floor)\n");
    std::printf ("%-9s %6s %8s", "set", "frames", "floor");
    for (const auto settings : allSettings)
        std::printf (" %26s", getName (settings));
    std::printf ("\n");
    for (const auto set : sets)
        for (const auto blockSize : blockSizes)
        {
            const auto floor = reporter.median (benchmarkName (set, "floor", blockSize));
            const auto baseFloor = reporter.median (benchmarkName (InstructionSet::baseline, "floor", blockSize));
            std::printf ("%-9s %6d %8.2f", quorvane::dsp::getName (set), blockSize, floor);
            for (const auto settings : allSettings)
            {
                const auto ns = reporter.median (benchmarkName (set, getName (settings), blockSize));
                char cell[64] = "-"; // not run (filtered out)
                // All three values must be present, which also keeps the divisions off zero. With
                // 30 ns, a floor of 10 and a baseline floor of 12, the cell reads "30.00 (3.00x,
                // 2.50x base)".
                if (ns > 0.0 && floor > 0.0 && baseFloor > 0.0)
                    std::snprintf (cell, sizeof cell, "%.2f (%.2fx, %.2fx base)", ns, ns / floor, ns / baseFloor);
                std::printf (" %26s", cell);
            }
            std::printf ("\n");
        }
}
} // namespace

int main (int argc, char** argv)
{
    quorvane::tools::ignoreBrokenPipes();
    // Three interleaved rounds unless the command line says otherwise (later flags win).
    std::vector<char*> args { argv[0] };
    // These strings own the characters that args points to, so they must outlive the argument
    // parsing.
    std::string rounds = "--benchmark_repetitions=3", interleave = "--benchmark_enable_random_interleaving=true";
    args.push_back (rounds.data());
    args.push_back (interleave.data());
    for (int i = 1; i < argc; ++i)
        args.push_back (argv[i]);
    auto count = (int) args.size();

    const auto sets = quorvane::dsp::getSupportedInstructionSets();
    // Only sets this machine can run are registered, so the specialised floor functions are never
    // called elsewhere.
    for (const auto set : sets)
    {
        const auto prefix = std::string (quorvane::dsp::getName (set)) + "/";
        auto* floor = benchmark::RegisterBenchmark ((prefix + "floor").c_str(), floorBiquads, set);
        for (const auto blockSize : blockSizes)
            floor->Arg (blockSize);
        for (const auto settings : allSettings)
        {
            auto* b = benchmark::RegisterBenchmark ((prefix + getName (settings)).c_str(), processBlock, set, settings);
            for (const auto blockSize : blockSizes)
                b->Arg (blockSize);
        }
    }

    // Removes the flags it recognises and lowers count, so whatever remains is an unknown argument
    // and ends the program before anything is timed.
    benchmark::Initialize (&count, args.data());
    if (benchmark::ReportUnrecognizedArguments (count, args.data()))
        return 1;

    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    printSummary (reporter, sets);
    benchmark::Shutdown();
    return 0;
}
