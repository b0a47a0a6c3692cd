#include "dsp/TremoloChain.h"

#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvane::dsp
{
namespace
{
    constexpr int subBlock = TremoloChain::subBlockSize;
    constexpr int maxCh = TremoloChain::maxChannels;

    /** False for NaN and ±inf; a plain compare, so loops over it vectorise. */
    inline bool isFinite (float x) noexcept { return fast::absf (x) <= std::numeric_limits<float>::max(); }

    /** The next n values of a ramp, as n calls of next() would give them. */
    void fillFromRamp (LinearRamp& ramp, float* out, int n) noexcept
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
    void driveSubBlock (LinearRamp& driveRamp, DriveShape& held, const float* const* channels, int numChannels, int n,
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
    void shapeLfoBlock (float* v, int n, float shape, float tanh8) noexcept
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

    /** Low and high band of each channel, weighted, summed and crossfaded with the input by `mix`.
        Lane 0 of each pair is the low band, lane 1 the high band: both see the same input, so a
        section step of the two bands is one pair of vector operations. */
    template <int NumChannels>
    void filterSubBlock (BiquadSection& low1, BiquadSection& low2, BiquadSection& high1, BiquadSection& high2,
                         float* const* channels, int n, const double (*shaped)[subBlock],
                         const double* const* weightLow, const double* const* weightHigh, const float* mix) noexcept
    {
        const double b0a[2] { low1.b0, high1.b0 }, b1a[2] { low1.b1, high1.b1 }, b2a[2] { low1.b2, high1.b2 };
        const double a1a[2] { low1.a1, high1.a1 }, a2a[2] { low1.a2, high1.a2 };
        const double b0b[2] { low2.b0, high2.b0 }, b1b[2] { low2.b1, high2.b1 }, b2b[2] { low2.b2, high2.b2 };
        const double a1b[2] { low2.a1, high2.a1 }, a2b[2] { low2.a2, high2.a2 };

        double s1a[maxCh][2] {}, s2a[maxCh][2] {}, s1b[maxCh][2] {}, s2b[maxCh][2] {};
        for (int k = 0; k < NumChannels; ++k)
        {
            s1a[k][0] = low1.s1[k], s1a[k][1] = high1.s1[k], s2a[k][0] = low1.s2[k], s2a[k][1] = high1.s2[k];
            s1b[k][0] = low2.s1[k], s1b[k][1] = high2.s1[k], s2b[k][0] = low2.s2[k], s2b[k][1] = high2.s2[k];
        }

        for (int i = 0; i < n; ++i)
        {
            for (int k = 0; k < NumChannels; ++k)
            {
                const auto u = shaped[k][i];
                double ya[2], yb[2];
                for (int j = 0; j < 2; ++j)
                {
                    ya[j] = b0a[j] * u + s1a[k][j];
                    s1a[k][j] = b1a[j] * u - a1a[j] * ya[j] + s2a[k][j];
                    s2a[k][j] = b2a[j] * u - a2a[j] * ya[j];
                }
                for (int j = 0; j < 2; ++j)
                {
                    yb[j] = b0b[j] * ya[j] + s1b[k][j];
                    s1b[k][j] = b1b[j] * ya[j] - a1b[j] * yb[j] + s2b[k][j];
                    s2b[k][j] = b2b[j] * ya[j] - a2b[j] * yb[j];
                }
                const auto y = (float) (weightLow[k][i] * yb[0] + weightHigh[k][i] * yb[1]);
                const auto x = channels[k][i];
                channels[k][i] = x + (y - x) * mix[i];
            }
        }

        for (int k = 0; k < NumChannels; ++k)
        {
            low1.s1[k] = s1a[k][0], high1.s1[k] = s1a[k][1], low1.s2[k] = s2a[k][0], high1.s2[k] = s2a[k][1];
            low2.s1[k] = s1b[k][0], high2.s1[k] = s1b[k][1], low2.s2[k] = s2b[k][0], high2.s2[k] = s2b[k][1];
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

void TremoloChain::process (float* const* channels, int numChannels, int numSamples, const Controls& controls,
                            const Transport& transport) noexcept
{
    const auto nch = std::min (numChannels, chainChannels);
    if (nch <= 0 || ! chainPrepared)
        return;

    updateTargets (controls, transport, false);

    float dry[maxChannels][subBlockSize];
    float* sub[maxChannels] {};
    bool metNonFinite = false;

    for (int start = 0; start < numSamples; start += subBlockSize)
    {
        const auto n = std::min (subBlockSize, numSamples - start);

        for (int k = 0; k < nch; ++k)
        {
            sub[k] = channels[k] + start;
            for (int i = 0; i < n; ++i)
            {
                const auto x = sub[k][i];
                dry[k][i] = x;
                sub[k][i] = isFinite (x) ? x : 0.0f;
            }
        }

        const auto inStart = tremoloInRamp.getCurrent();
        const auto inEnd = tremoloInRamp.skip (n);

        if (inStart <= 0.0f && inEnd <= 0.0f)
            idleTremolo (n);
        else
            runTremolo (sub, nch, n, inStart, inEnd);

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

void TremoloChain::idleTremolo (int count) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        lfoIncrement += (lfoIncrementTarget - lfoIncrement) * lfoIncrementCoeff;
        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
    }

    depthRamp.skip (count);
    balanceRamp.skip (count);
    driveRamp.skip (count);

    if (! bandStatesCleared)
    {
        clearBandStates();
        bandStatesCleared = true;
    }
}

void TremoloChain::runTremolo (float* const* channels, int numChannels, int count, float inStart, float inEnd) noexcept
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

    for (int i = 0; i < n; ++i)
    {
        lfoIncrement += (lfoIncrementTarget - lfoIncrement) * lfoIncrementCoeff;
        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;
        phase[i] = lfoPhase;
    }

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

    // Band weights (gain × balance, exact in double), per channel; one set serves both channels
    // when their LFOs coincide.
    alignas (16) double weightLow[maxChannels][subBlockSize], weightHigh[maxChannels][subBlockSize];
    const auto sharedLfo = lfoShape <= 0.0f && lfoWidth <= 0.0f;
    const auto lfoChannels = sharedLfo ? 1 : nch;

    for (int k = 0; k < lfoChannels; ++k)
    {
        const auto offset = k == 1 ? (double) lfoWidth * 0.5 : 0.0;
        alignas (16) float v[subBlockSize];

        for (int i = 0; i < n; ++i)
            v[i] = (float) fast::sinCycles (phase[i] - offset);

        shapeLfoBlock (v, n, lfoShape, std::tanh (8.0f));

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
        filterSubBlock<2> (lowSection1, lowSection2, highSection1, highSection2, channels, n, shaped, wLow, wHigh, mix);
    else if (nch == 1)
        filterSubBlock<1> (lowSection1, lowSection2, highSection1, highSection2, channels, n, shaped, wLow, wHigh, mix);
}

} // namespace quorvane::dsp
