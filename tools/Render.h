#pragma once

// The offline renderer behind quorvane-render and the preset gallery: audio files through the
// real processor (its processBlock, as a host calls it), with an optional picture of the run.

#include "processor/PluginProcessor.h"

#include <functional>
#include <vector>

namespace quorvane::render
{
/** Exit codes scripts rely on. */
enum ExitCode
{
    done = 0,
    failed = 1,       ///< unreadable input, unwritable output
    badArguments = 2,
};

struct Options
{
    juce::File input, output;
    juce::String preset;        ///< factory or user preset name, any letter case
    juce::File presetFile;      ///< a preset file, instead of a name
    juce::StringArray settings; ///< "id=value", applied in order after the preset
    double bpm = 0.0;           ///< above 0: a transport rolling from beat 0 at this tempo
    int blockSize = 512;
    double rate = 0.0;          ///< above 0: the input is resampled to this rate first
    juce::File plot;            ///< a PNG picture of the run, when set
};

struct Arguments
{
    Options options;
    bool help = false;
    juce::String error; ///< one line; empty when the arguments are usable
};

/** Reads the command line (without the program name). */
Arguments parseArguments (const juce::StringArray& args);

/** The usage text, parameters and exit codes included; ends with a newline. */
juce::String usage();

/** What a step or a whole run came to. */
struct Outcome
{
    int exitCode = done;
    juce::String reason; ///< one line when exitCode is not done

    bool ok() const noexcept { return exitCode == done; }
};

/** Applies a factory or user preset by name (letter case ignored; factory presets first). */
Outcome applyPreset (QuorvaneEffectsAudioProcessor&, const juce::String& name);

/** Applies a preset file: a missing or unreadable file is a failed input. */
Outcome applyPresetFile (QuorvaneEffectsAudioProcessor&, const juce::File& file);

/** Applies "id=value": the identifier in any letter case; the value a plain number in the
    parameter's own units (a unit label may follow it), or a text the parameter itself reads back
    as the same text ("1/4", "Square", "40% Bass"). Out-of-range numbers are refused, not clamped. */
Outcome applySetting (QuorvaneEffectsAudioProcessor&, const juce::String& assignment);

/** One line per parameter, "Name: text", in host order. */
juce::StringArray describeSettings (QuorvaneEffectsAudioProcessor&);

/** A host transport that rolls from beat 0 at a fixed tempo; the renderer moves it on per block. */
class RollingPlayHead final : public juce::AudioPlayHead
{
public:
    RollingPlayHead (double tempo, double rate) : bpm (tempo), sampleRate (rate) {}

    juce::Optional<PositionInfo> getPosition() const override;
    void advance (int numSamples) noexcept { samplePosition += numSamples; }

private:
    double bpm, sampleRate;
    juce::int64 samplePosition = 0;
};

/** Runs `numSamples` frames of `numChannels` through the processor in host blocks of at most
    `blockSize`: the bus layout is set for the channel count, then prepare, then one processBlock
    per block. `fill` writes each block's input in place; `use` reads its output. With bpm above 0
    a RollingPlayHead is the play head, otherwise there is none. */
void processInBlocks (QuorvaneEffectsAudioProcessor& processor, int numChannels, juce::int64 numSamples,
                      double sampleRate, int blockSize, double bpm,
                      const std::function<void (juce::AudioBuffer<float>& block, juce::int64 start)>& fill,
                      const std::function<void (const juce::AudioBuffer<float>& block, juce::int64 start)>& use);

/** Lowest and highest value of one picture column. */
struct Column
{
    float low = 0.0f, high = 0.0f;
};

/** Everything a picture of a run shows, reduced to picture columns. */
struct PlotData
{
    juce::String title;
    juce::StringArray settings;
    double sampleRate = 48000.0;
    juce::int64 numSamples = 0;
    int numChannels = 0;
    std::vector<std::vector<Column>> input, output;       ///< per channel
    std::vector<std::vector<Column>> lowGain, highGain;   ///< per channel, linear gain
};

/** Number of time columns a plot has. */
constexpr int plotColumns = 1000;

/** Folds samples into picture columns: sample i of n lands in column i × columns / n. */
class ColumnFolder
{
public:
    ColumnFolder (int numChannels, juce::int64 numSamples, int columns = plotColumns);
    void add (const juce::AudioBuffer<float>& block, juce::int64 start, float scale = 1.0f, bool magnitude = false);
    std::vector<std::vector<Column>> take();

private:
    std::vector<std::vector<Column>> columns;
    juce::int64 numSamples;
    std::vector<std::vector<bool>> seen;
};

/** The band gains over time: the processor's settings copied to two more instances (drive aside,
    which sits ahead of the split and does not move), one fed a constant (all low band after the
    crossover) and one a signal at half the sample rate (all high band); their output over their
    input is each band's gain sample by sample, stereo lag, balance, IN and level included. */
void measureBandGains (QuorvaneEffectsAudioProcessor& source, PlotData& data, double sampleRate, int blockSize,
                       double bpm);

/** The picture: input and output waveforms, band gains over time, settings as text. */
juce::Image drawPlot (const PlotData&);

/** What a run came to, with its figures. */
struct Report : Outcome
{
    juce::StringArray settings;
    double sampleRate = 0.0;
    int numChannels = 0;
    juce::int64 numSamples = 0;
    double processSeconds = 0.0; ///< wall time in processBlock calls
    double totalSeconds = 0.0;   ///< the whole run: reading, processing, plotting, writing

    double audioSeconds() const noexcept { return sampleRate > 0.0 ? (double) numSamples / sampleRate : 0.0; }
    /** Seconds of audio per second of processing; 0 when nothing was processed. */
    double realTimeFactor() const noexcept { return processSeconds > 0.0 ? audioSeconds() / processSeconds : 0.0; }
};

/** Inputs at least this long report their progress. */
constexpr double progressMinimumSeconds = 5.0;

/** The whole job of the command: settings, reading, processing, plot, writing through temporary
    files so no output is ever left half-written. `progress` gets fractions 0..1 for long inputs. */
Report run (const Options&, const std::function<void (double)>& progress = {});

/** The line the command prints when a run is done. */
juce::String summary (const Options&, const Report&);
} // namespace quorvane::render
