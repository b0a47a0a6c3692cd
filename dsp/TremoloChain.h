#pragma once

#include "dsp/BiquadSection.h"
#include "dsp/Controls.h"
#include "dsp/FastMath.h"
#include "dsp/InstructionSet.h"
#include "dsp/LinearRamp.h"

#include <limits>

namespace quorvane::dsp
{
/** What a host's play head said for one block, before any gap filling. */
struct HostPosition
{
    bool hasPosition = false; ///< the play head answered at all
    bool hasBpm = false;
    double bpm = 0.0;
    bool hasPpq = false;
    double ppq = 0.0;
    bool isPlaying = false;
};

/** Turns per-block host positions into the chain's Transport. A host that reports its position
    only now and then (LV2 hosts send one only when the transport jumps) keeps the last tempo, and
    a playing beat position advances by the samples processed since. Reset at prepare. Audio thread. */
class TransportFollower
{
public:
    void reset() noexcept { haveLast = false; }
    Transport resolve (const HostPosition& position, double sampleRate) noexcept;
    void advance (int numSamples) noexcept { samplesSinceLast += numSamples; }

private:
    Transport last;
    bool haveLast = false;
    double samplesSinceLast = 0.0;
};

/** The drive stage's values for one sample position. */
struct DriveShape
{
    double gain = 1.0, bias = 0.0, tanhBias = 0.0, norm = 1.0;
    bool active = false;
    float amount = std::numeric_limits<float>::quiet_NaN(); ///< the drive these values were made for

    bool isFor (float d) const noexcept { return d == amount; }

    static DriveShape forAmount (float d) noexcept;

    /** g = 10^(24 d × 0.05) (single precision, 2 ulp), b = 0.15 d, tanh b and N, for d > 0;
        branch-free so that a ramp's values vectorise. */
    static void computeValues (float d, double& gain, double& bias, double& tanhBias, double& norm) noexcept
    {
        gain = (double) fast::exp2f (24.0f * d * 0.05f * 3.32192809488736235f);
        bias = 0.15 * (double) d;
        tanhBias = fast::tanh (bias);
        norm = 0.25 / (fast::tanh (0.25 * gain + bias) - tanhBias);
    }

    double apply (float x) const noexcept
    {
        if (! active)
            return (double) x;
        return (fast::tanh (gain * (double) x + bias) - tanhBias) * norm;
    }
};

/** The whole signal chain of the plug-in: input guard, IN ramp, drive, Linkwitz-Riley split with
    LFO band gains and balance, output level and the power crossfade back to the dry input.
    Plain C++: prepare allocates nothing either; process is real-time safe. */
class TremoloChain
{
public:
    static constexpr int subBlockSize = 32;
    static constexpr int maxChannels = 2;

    /** Prepare for a sample rate; `numInputChannels` is the processor's total input count. */
    void prepare (double sampleRate, int numInputChannels, const Controls& controls, const Transport& transport) noexcept;

    /** Processes `numChannels` channels of `numSamples` in place. Refreshes the targets first,
        also for 0 samples. Before the first prepare nothing is touched. */
    void process (float* const* channels, int numChannels, int numSamples, const Controls& controls,
                  const Transport& transport) noexcept;

    /** What process() does once the targets are refreshed: the same in-place run, with the
        targets, ramps and LFO left as they stand. */
    void run (float* const* channels, int numChannels, int numSamples) noexcept;

    void updateTargets (const Controls& controls, const Transport& transport, bool immediate) noexcept;

    double getSampleRate() const noexcept { return chainSampleRate; }
    int getChannels() const noexcept { return chainChannels; }
    bool isPrepared() const noexcept { return chainPrepared; }

    // Inspectable state (tests, benchmarks).
    double lfoPhase = 0.0;     ///< cycles, 0 ≤ phase < 1
    double lfoIncrement = 0.0; ///< cycles per sample in force
    double lfoIncrementTarget = 0.0;
    double lfoIncrementCoeff = 0.0; ///< one-pole coefficient, 50 ms
    float lfoShape = 0.0f;          ///< 0 sine, 0.5 triangle, 1 rounded square
    float lfoWidth = 0.0f;          ///< second channel lags by width × 0.5 cycle
    double crossoverTargetHz = 900.0;
    double crossoverHz = 0.0;
    bool bandStatesCleared = false;

    LinearRamp depthRamp, balanceRamp, driveRamp;
    LinearRamp tremoloInRamp, outputGainRamp, powerRamp;
    BiquadSection lowSection1, lowSection2, highSection1, highSection2;

private:
    friend struct ChainKernels; // the per-sample loops, built once per instruction set

    void resetTremolo() noexcept;
    void idleTremolo (int count) noexcept;
    void clearTremolo() noexcept;
    /** `VectorBytes`: the widest vector the instruction set the loops are built for has. */
    template <int VectorBytes>
    void walkSubBlocks (float* const* channels, int numChannels, int numSamples) noexcept;
    template <int VectorBytes>
    void runTremoloBody (float* const* channels, int numChannels, int count, float inStart, float inEnd) noexcept;
    void advanceLfo (double* phases, int count) noexcept;
    void designSections() noexcept;
    void clearBandStates() noexcept;

    DriveShape heldDrive;

    double chainSampleRate = 48000.0;
    int chainChannels = 2;
    bool chainPrepared = false;
};

/** LFO value for a raw sine r and shape s (0 sine, 0.5 triangle, 1 rounded square). */
float shapeLfo (float r, float shape, float tanh8) noexcept;
} // namespace quorvane::dsp
