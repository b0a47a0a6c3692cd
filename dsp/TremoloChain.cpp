#include "dsp/TremoloChain.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

// The per-sample loops are written once and compiled into one copy per instruction set: each copy
// is a flattened function with its own target, so everything it inlines uses that set, while what
// it does not inline stays baseline code that any x86-64 machine runs.
#define QUORVANE_INLINE inline __attribute__ ((always_inline))
#if defined(__x86_64__) && defined(__GNUC__)
    #define QUORVANE_DISPATCH 1
    #define QUORVANE_AVX2 __attribute__ ((target ("avx2,fma"), flatten))
    #if defined(__clang__)
        #define QUORVANE_AVX512 __attribute__ ((target ("avx2,fma,avx512f,avx512dq,avx512vl,avx512bw"), min_vector_width (512), flatten))
    #else
        // GCC's generic tuning would stay at 256-bit vectors.
        #define QUORVANE_AVX512 \
            __attribute__ ((target ("avx2,fma,avx512f,avx512dq,avx512vl,avx512bw,prefer-vector-width=512"), flatten))
    #endif
#else
    #define QUORVANE_DISPATCH 0
#endif

namespace quorvane::dsp
{
namespace
{
    constexpr int subBlock = TremoloChain::subBlockSize;
    constexpr int maxCh = TremoloChain::maxChannels;

    /** False for NaN and ±inf; a plain compare, so loops over it vectorise. */
    inline bool isFinite (float x) noexcept { return fast::absf (x) <= std::numeric_limits<float>::max(); }

    /** The next n values of a ramp, as n calls of next() would give them. */
    QUORVANE_INLINE void fillFromRamp (LinearRamp& ramp, float* out, int n) noexcept
    {
        if (! ramp.isRamping())
        {
            std::fill (out, out + n, ramp.getTarget());
            return;
        }
        for (int i = 0; i < n; ++i)
            out[i] = ramp.next();
    }

    /** Shapes the drive stage's input of n positions of each channel into `shaped`; steps the drive ramp n times. */
    QUORVANE_INLINE void driveSubBlock (LinearRamp& driveRamp, DriveShape& held, const float* const* channels, int numChannels, int n,
                                        double (*shaped)[subBlock]) noexcept
    {
        if (! driveRamp.isRamping())
        {
            // A settled drive keeps its values from one sub-block to the next.
            if (! held.isFor (driveRamp.getTarget()))
                held = DriveShape::forAmount (driveRamp.getTarget());
            const auto& drive = held;
            for (int k = 0; k < numChannels; ++k)
            {
                const auto* x = channels[k];
                if (! drive.active)
                    for (int i = 0; i < n; ++i)
                        shaped[k][i] = (double) x[i];
                else
                    for (int i = 0; i < n; ++i)
                        shaped[k][i] = (fast::tanh (drive.gain * (double) x[i] + drive.bias) - drive.tanhBias) * drive.norm;
            }
            return;
        }

        // Ramping: g, b and N change every position.
        alignas (16) float amount[subBlock];
        alignas (16) double gain[subBlock], bias[subBlock], tanhBias[subBlock], norm[subBlock], active[subBlock];
        fillFromRamp (driveRamp, amount, n);
        for (int i = 0; i < n; ++i)
        {
            DriveShape::computeValues (amount[i], gain[i], bias[i], tanhBias[i], norm[i]);
            active[i] = amount[i] > 0.0f ? 1.0 : 0.0;
        }

        for (int k = 0; k < numChannels; ++k)
        {
            const auto* x = channels[k];
            for (int i = 0; i < n; ++i)
            {
                const auto xd = (double) x[i];
                const auto u = (fast::tanh (gain[i] * xd + bias[i]) - tanhBias[i]) * norm[i];
                shaped[k][i] = active[i] != 0.0 ? u : xd;
            }
        }
    }

    /** Applies the LFO waveform in place to n raw sine values. */
    QUORVANE_INLINE void shapeLfoBlock (float* v, int n, float shape, float tanh8) noexcept
    {
        if (shape <= 0.0f)
            return;

        const auto a = std::clamp (shape * 2.0f, 0.0f, 1.0f);
        const auto b = std::clamp (shape * 2.0f - 1.0f, 0.0f, 1.0f);
        const auto invTanh8 = 1.0f / tanh8;

        if (b > 0.0f)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto r = v[i];
                const auto t = fast::asinf (r < -1.0f ? -1.0f : (r > 1.0f ? 1.0f : r)) * 0.63661975f;
                v[i] = t + (fast::tanhf (8.0f * r) * invTanh8 - t) * b;
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                const auto r = v[i];
                const auto t = fast::asinf (r < -1.0f ? -1.0f : (r > 1.0f ? 1.0f : r)) * 0.63661975f;
                v[i] = r + (t - r) * a;
            }
        }
    }

    /** Lanes of the band filters: low and high band of each channel. Both bands see the same input,
        so one section step of every band of a group of channels is one set of vector operations.
        A group is as many channels as a native vector of `VectorBytes` holds: a wider vector than
        the target's lives in memory, and its spilled states would sit on the recursion's path. */
    typedef double Double2 __attribute__ ((vector_size (16)));
    typedef double Double4 __attribute__ ((vector_size (32)));

    template <int NumChannels, int VectorBytes>
    struct BandLanes
    {
        static constexpr int lanes = std::min (2 * NumChannels, VectorBytes / 8);
        using Vector = std::conditional_t<lanes == 4, Double4, Double2>;
        static constexpr int groupChannels = lanes / 2;
        static constexpr int groups = NumChannels / groupChannels;
        using Group = Vector[(size_t) groups];

        // Vectors go by reference: passing them by value would tie these helpers to one ABI.

        /** Lane 2c is the group's channel c's low band, lane 2c + 1 its high band. */
        static QUORVANE_INLINE void pair (Vector& v, double low, double high) noexcept
        {
            for (int c = 0; c < groupChannels; ++c)
                v[2 * c] = low, v[2 * c + 1] = high;
        }

        static QUORVANE_INLINE void load (Group& v, const double (&low)[maxCh], const double (&high)[maxCh]) noexcept
        {
            for (int g = 0; g < groups; ++g)
                for (int c = 0; c < groupChannels; ++c)
                    v[g][2 * c] = low[g * groupChannels + c], v[g][2 * c + 1] = high[g * groupChannels + c];
        }

        static QUORVANE_INLINE void store (const Group& v, double (&low)[maxCh], double (&high)[maxCh]) noexcept
        {
            for (int g = 0; g < groups; ++g)
                for (int c = 0; c < groupChannels; ++c)
                    low[g * groupChannels + c] = v[g][2 * c], high[g * groupChannels + c] = v[g][2 * c + 1];
        }

        static QUORVANE_INLINE void input (Vector& v, const double (*shaped)[subBlock], int g, int i) noexcept
        {
            for (int c = 0; c < groupChannels; ++c)
                v[2 * c] = v[2 * c + 1] = shaped[g * groupChannels + c][i];
        }
    };

    /** Low and high band of each channel, weighted, summed and crossfaded with the input by `mix`.
        The recursion runs alone in the first loop, as it bounds the speed; the weighting and the
        crossfade follow in loops over whole sub-blocks. Both sections of a band have the same
        coefficients (designSections), and b2 = b0 in both bands, so four coefficient vectors serve
        all eight section steps and b0 × x also stands for b2 × x: with fewer live registers the
        baseline keeps every state in one, where it used to spill them on the recursion's path. */
    template <int NumChannels, int VectorBytes>
    QUORVANE_INLINE void filterSubBlock (BiquadSection& low1, BiquadSection& low2, BiquadSection& high1,
                                         BiquadSection& high2, float* const* channels, int n,
                                         const double (*shaped)[subBlock], const double* const* weightLow,
                                         const double* const* weightHigh, const float* mix) noexcept
    {
        using L = BandLanes<NumChannels, VectorBytes>;
        using V = typename L::Vector;
        V b0, b1, a1, a2;
        L::pair (b0, low1.b0, high1.b0), L::pair (b1, low1.b1, high1.b1);
        L::pair (a1, low1.a1, high1.a1), L::pair (a2, low1.a2, high1.a2);

        typename L::Group s1a, s2a, s1b, s2b;
        L::load (s1a, low1.s1, high1.s1), L::load (s2a, low1.s2, high1.s2);
        L::load (s1b, low2.s1, high2.s1), L::load (s2b, low2.s2, high2.s2);

        // Each band lane goes to its own row, so the weighting below reads contiguous samples.
        alignas (64) double bands[(size_t) (2 * NumChannels)][subBlock];
        for (int i = 0; i < n; ++i)
        {
            for (int g = 0; g < L::groups; ++g)
            {
                V u;
                L::input (u, shaped, g, i);
                // The parts that wait for a section's output come last: one multiply-add on that path.
                const V ta = b0 * u;
                const V ya = ta + s1a[g];
                s1a[g] = (b1 * u + s2a[g]) - a1 * ya;
                s2a[g] = ta - a2 * ya;
                const V tb = b0 * ya;
                const V yb = tb + s1b[g];
                s1b[g] = (b1 * ya + s2b[g]) - a1 * yb;
                s2b[g] = tb - a2 * yb;
                for (int j = 0; j < L::lanes; ++j)
                    bands[g * L::lanes + j][i] = yb[j];
            }
        }

        L::store (s1a, low1.s1, high1.s1);
        L::store (s2a, low1.s2, high1.s2);
        L::store (s1b, low2.s1, high2.s1);
        L::store (s2b, low2.s2, high2.s2);

        for (int k = 0; k < NumChannels; ++k)
        {
            auto* io = channels[k];
            const auto* wLow = weightLow[k];
            const auto* wHigh = weightHigh[k];
            const auto* low = bands[2 * k];
            const auto* high = bands[2 * k + 1];
            for (int i = 0; i < n; ++i)
            {
                const auto y = (float) (wLow[i] * low[i] + wHigh[i] * high[i]);
                const auto x = io[i];
                io[i] = x + (y - x) * mix[i];
            }
        }
    }
} // namespace

Transport TransportFollower::resolve (const HostPosition& position, double sampleRate) noexcept
{
    Transport t;

    if (position.hasPosition)
    {
        if (position.hasBpm && position.bpm > 0.0)
            t.bpm = position.bpm;
        if (position.hasPpq)
        {
            t.ppqPosition = position.ppq;
            t.isPlaying = position.isPlaying;
        }
        last = t;
        haveLast = true;
        samplesSinceLast = 0.0;
        return t;
    }

    if (! haveLast)
        return t;

    t.bpm = last.bpm;
    if (last.isPlaying)
    {
        t.ppqPosition = last.ppqPosition + samplesSinceLast / sampleRate * last.bpm / 60.0;
        t.isPlaying = true;
    }
    return t;
}

DriveShape DriveShape::forAmount (float d) noexcept
{
    DriveShape s;
    s.amount = d;
    if (d <= 0.0f)
        return s;

    computeValues (d, s.gain, s.bias, s.tanhBias, s.norm);
    s.active = true;
    return s;
}

float shapeLfo (float r, float shape, float tanh8) noexcept
{
    shapeLfoBlock (&r, 1, shape, tanh8);
    return r;
}

void TremoloChain::prepare (double sampleRate, int numInputChannels, const Controls& controls,
                            const Transport& transport) noexcept
{
    chainSampleRate = sampleRate;
    chainChannels = numInputChannels >= 2 ? 2 : 1;

    resetTremolo();

    tremoloInRamp.reset (sampleRate, 0.02);
    powerRamp.reset (sampleRate, 0.02);
    outputGainRamp.reset (sampleRate, 0.03);

    updateTargets (controls, transport, true);
    chainPrepared = true;
}

void TremoloChain::updateTargets (const Controls& c, const Transport& transport, bool immediate) noexcept
{
    const auto fs = chainSampleRate;
    const auto sync = c.tremoloSync >= 0.5f;
    const auto note = std::clamp ((int) std::round (c.tremoloNote), 0, 8);
    const auto beats = noteDivisions[(size_t) note].beats;

    const auto rate = sync ? 1.0 / (beats * 60.0 / std::clamp (transport.bpm, 20.0, 999.0))
                           : speedPositionToHz ((double) c.tremoloSpeed);

    const auto depth = c.tremoloDepth * 0.01f;
    if (immediate)
        depthRamp.jumpTo (depth);
    else
        depthRamp.setTarget (depth);

    const auto inc = std::clamp (rate, 0.01, 40.0) / fs;
    lfoIncrementTarget = inc;
    if (immediate)
        lfoIncrement = inc;

    balanceRamp.setTarget (std::clamp (c.tremoloBalance * 0.01f, -1.0f, 1.0f));
    driveRamp.setTarget (std::clamp (c.tremoloDrive * 0.01f, 0.0f, 1.0f));

    lfoShape = std::clamp (c.tremoloShape * 0.01f, 0.0f, 1.0f);
    lfoWidth = std::clamp (c.tremoloStereo * 0.01f, 0.0f, 1.0f);
    crossoverTargetHz = std::clamp ((double) c.tremoloCrossover, 200.0, 2000.0);

    if (sync && transport.isPlaying)
    {
        const auto q = transport.ppqPosition / beats;
        lfoPhase = q - std::floor (q);
        lfoIncrement = inc;
    }

    const auto in = c.tremoloOn >= 0.5f ? 1.0f : 0.0f;
    const auto gain = c.outputGain > -100.0f ? std::pow (10.0f, c.outputGain * 0.05f) : 0.0f;
    const auto power = c.masterBypass >= 0.5f ? 0.0f : 1.0f;

    if (immediate)
    {
        tremoloInRamp.jumpTo (in);
        outputGainRamp.jumpTo (gain);
        powerRamp.jumpTo (power);
    }
    else
    {
        tremoloInRamp.setTarget (in);
        outputGainRamp.setTarget (gain);
        powerRamp.setTarget (power);
    }
}

/** One copy of the per-sample loops per instruction set, and the choice between them. */
struct ChainKernels
{
#if QUORVANE_DISPATCH
    QUORVANE_AVX512 static void walkAvx512 (TremoloChain& c, float* const* ch, int nch, int n) noexcept
    {
        c.walkSubBlocks<64> (ch, nch, n);
    }
    QUORVANE_AVX2 static void walkAvx2 (TremoloChain& c, float* const* ch, int nch, int n) noexcept
    {
        c.walkSubBlocks<32> (ch, nch, n);
    }
#endif
    __attribute__ ((flatten)) static void walkBaseline (TremoloChain& c, float* const* ch, int nch, int n) noexcept
    {
        c.walkSubBlocks<16> (ch, nch, n); // SSE2 and NEON
    }

    static void walk (TremoloChain& c, float* const* ch, int nch, int n) noexcept
    {
        switch (getInstructionSet())
        {
#if QUORVANE_DISPATCH
            case InstructionSet::avx512: return walkAvx512 (c, ch, nch, n);
            case InstructionSet::avx2: return walkAvx2 (c, ch, nch, n);
#else
            case InstructionSet::avx512:
            case InstructionSet::avx2:
#endif
            case InstructionSet::baseline: break;
        }
        walkBaseline (c, ch, nch, n);
    }
};

void TremoloChain::process (float* const* channels, int numChannels, int numSamples, const Controls& controls,
                            const Transport& transport) noexcept
{
    if (std::min (numChannels, chainChannels) <= 0 || ! chainPrepared)
        return;

    updateTargets (controls, transport, false);
    run (channels, numChannels, numSamples);
}

void TremoloChain::run (float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto nch = std::min (numChannels, chainChannels);
    if (nch <= 0 || ! chainPrepared)
        return;

    ChainKernels::walk (*this, channels, nch, numSamples);
}

template <int VectorBytes>
QUORVANE_INLINE void TremoloChain::walkSubBlocks (float* const* channels, int nch, int numSamples) noexcept
{
    float dry[maxChannels][subBlockSize];
    float* sub[maxChannels] {};
    bool metNonFinite = false;

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const auto n = std::min (subBlockSize, numSamples - start);

        for (int k = 0; k < nch; ++k)
        {
            sub[k] = channels[k] + start;
            // A whole sub-block is copied with a fixed size, which compiles to a few vector moves;
            // a copy of variable length becomes a library call that costs more than the copy.
            if (n == subBlockSize)
                std::memcpy (dry[k], sub[k], sizeof dry[k]);
            else
                std::copy (sub[k], sub[k] + n, dry[k]);
            for (int i = 0; i < n; ++i)
                sub[k][i] = isFinite (sub[k][i]) ? sub[k][i] : 0.0f;
        }

        const auto inStart = tremoloInRamp.getCurrent();
        const auto inEnd = tremoloInRamp.skip (n);

        if (inStart <= 0.0f && inEnd <= 0.0f)
            idleTremolo (n);
        else
            runTremoloBody<VectorBytes> (sub, nch, n, inStart, inEnd);

        alignas (16) float gain[subBlockSize], power[subBlockSize];
        fillFromRamp (outputGainRamp, gain, n);
        fillFromRamp (powerRamp, power, n);

        int nonFinite = 0;
        for (int k = 0; k < nch; ++k)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto raw = sub[k][i];
                const auto bad = ! isFinite (raw);
                nonFinite |= (int) bad;
                const auto w = bad ? 0.0f : raw;
                const auto d = dry[k][i];
                const auto y = d + (w * gain[i] - d) * power[i];
                sub[k][i] = isFinite (y) ? y : 0.0f;
            }
        }
        metNonFinite = metNonFinite || nonFinite != 0;
    }

    if (metNonFinite)
        clearTremolo();
}

void TremoloChain::designSections() noexcept
{
    designCrossover (crossoverHz, chainSampleRate, lowSection1, highSection1);
    lowSection2.copyCoefficients (lowSection1);
    highSection2.copyCoefficients (highSection1);
}

void TremoloChain::resetTremolo() noexcept
{
    crossoverHz = crossoverTargetHz;
    designSections();
    lfoIncrementCoeff = 1.0 - std::exp (-1.0 / (0.05 * chainSampleRate));
    depthRamp.reset (chainSampleRate, 0.03);
    balanceRamp.reset (chainSampleRate, 0.03);
    driveRamp.reset (chainSampleRate, 0.03);
    clearTremolo();
}

void TremoloChain::clearBandStates() noexcept
{
    lowSection1.clear();
    lowSection2.clear();
    highSection1.clear();
    highSection2.clear();
}

void TremoloChain::clearTremolo() noexcept
{
    clearBandStates();
    lfoPhase = 0.0;
}

QUORVANE_INLINE void TremoloChain::advanceLfo (double* phases, int count) noexcept
{
    const auto smoothed = [this] (double step)
    { return step + (lfoIncrementTarget - step) * lfoIncrementCoeff; };
    auto step = lfoIncrement;
    auto phase = lfoPhase;

    // The phase is a serial sum, so its latency bounds the loop. Once the smoothed step rounds back
    // to itself it stays put, and only the sum remains. The rare wrap leaves the inner loop, so
    // that it stays a predicted branch rather than a select on the sum's path.
    if (smoothed (step) == step)
    {
        for (int i = 0; i < count;)
        {
            for (; i < count; ++i)
            {
                phase += step;
                if (phase >= 1.0)
                    break;
                if (phases != nullptr)
                    phases[i] = phase;
            }
            if (i < count)
            {
                phase -= 1.0;
                if (phases != nullptr)
                    phases[i] = phase;
                ++i;
            }
        }
    }
    else
    {
        for (int i = 0; i < count; ++i)
        {
            step = smoothed (step);
            phase += step;
            if (__builtin_expect (phase >= 1.0, 0))
                phase -= 1.0;
            if (phases != nullptr)
                phases[i] = phase;
        }
    }

    lfoIncrement = step;
    lfoPhase = phase;
}

void TremoloChain::idleTremolo (int count) noexcept
{
    advanceLfo (nullptr, count);

    depthRamp.skip (count);
    balanceRamp.skip (count);
    driveRamp.skip (count);

    if (! bandStatesCleared)
    {
        clearBandStates();
        bandStatesCleared = true;
    }
}

template <int VectorBytes>
QUORVANE_INLINE void TremoloChain::runTremoloBody (float* const* channels, int numChannels, int count, float inStart,
                                                   float inEnd) noexcept
{
    bandStatesCleared = false;

    if (std::abs (crossoverTargetHz - crossoverHz) > 0.005 * crossoverHz)
    {
        crossoverHz += (crossoverTargetHz - crossoverHz) * std::min ((double) count / (0.03 * chainSampleRate), 1.0);
        designSections();
    }

    const auto n = std::clamp (count, 0, subBlockSize);
    const auto nch = std::clamp (numChannels, 0, maxChannels);

    // Per-position values shared by the channels, computed up front so that the per-channel
    // loops below are straight-line and vectorise.
    alignas (16) double phase[subBlockSize];
    alignas (16) float depth[subBlockSize], mix[subBlockSize], balLow[subBlockSize], balHigh[subBlockSize];

    advanceLfo (phase, n);

    fillFromRamp (depthRamp, depth, n);
    fillFromRamp (balanceRamp, balLow, n);

    for (int i = 0; i < n; ++i)
    {
        const auto beta = balLow[i];
        balLow[i] = 1.0f - 0.75f * std::max (beta, 0.0f);
        balHigh[i] = 1.0f - 0.75f * std::max (-beta, 0.0f);
        mix[i] = inStart + (float) (i + 1) * (inEnd - inStart) / (float) count;
    }

    // Drive input of the filters, per channel.
    alignas (16) double shaped[maxChannels][subBlockSize];
    driveSubBlock (driveRamp, heldDrive, channels, nch, n, shaped);

    // Band weights (gain × balance, exact in double), per channel. Without width both channels
    // share one LFO. At full width the second channel's LFO is the first one's negative (the
    // waveform is odd), which swaps the two band gains, so one LFO serves both channels there too.
    alignas (64) double weightLow[maxChannels][subBlockSize], weightHigh[maxChannels][subBlockSize];
    const auto sharedLfo = lfoWidth <= 0.0f || nch < 2;
    const auto mirroredLfo = ! sharedLfo && lfoWidth >= 1.0f;
    const auto lfoChannels = sharedLfo || mirroredLfo ? 1 : nch;

    for (int k = 0; k < lfoChannels; ++k)
    {
        const auto offset = k == 1 ? (double) lfoWidth * 0.5 : 0.0;
        alignas (64) float v[subBlockSize];

        for (int i = 0; i < n; ++i)
            v[i] = (float) fast::sinCycles (phase[i] - offset);

        shapeLfoBlock (v, n, lfoShape, std::tanh (8.0f));

        if (mirroredLfo)
        {
            for (int i = 0; i < n; ++i)
            {
                const auto gLow = 1.0f - depth[i] * fast::pow16 ((1.0f + v[i]) * 0.5f);
                const auto gHigh = 1.0f - depth[i] * fast::pow16 ((1.0f - v[i]) * 0.5f);
                weightLow[0][i] = (double) gLow * (double) balLow[i];
                weightHigh[0][i] = (double) gHigh * (double) balHigh[i];
                weightLow[1][i] = (double) gHigh * (double) balLow[i];
                weightHigh[1][i] = (double) gLow * (double) balHigh[i];
            }
            break;
        }

        for (int i = 0; i < n; ++i)
        {
            const auto gLow = 1.0f - depth[i] * fast::pow16 ((1.0f + v[i]) * 0.5f);
            const auto gHigh = 1.0f - depth[i] * fast::pow16 ((1.0f - v[i]) * 0.5f);
            weightLow[k][i] = (double) gLow * (double) balLow[i];
            weightHigh[k][i] = (double) gHigh * (double) balHigh[i];
        }
    }

    const double* wLow[maxChannels] { weightLow[0], weightLow[sharedLfo ? 0 : 1] };
    const double* wHigh[maxChannels] { weightHigh[0], weightHigh[sharedLfo ? 0 : 1] };

    if (nch == 2)
        filterSubBlock<2, VectorBytes> (lowSection1, lowSection2, highSection1, highSection2, channels, n, shaped, wLow, wHigh, mix);
    else if (nch == 1)
        filterSubBlock<1, VectorBytes> (lowSection1, lowSection2, highSection1, highSection2, channels, n, shaped, wLow, wHigh, mix);
}

} // namespace quorvane::dsp
