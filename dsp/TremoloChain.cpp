#include "dsp/TremoloChain.h"

#include <algorithm>
#include <cmath>

namespace quorvane::dsp
{
namespace
{
    constexpr double twoPi = 6.283185307179586476925286766559;

    bool isNonFinite (float x) noexcept { return ! std::isfinite (x); }

    float bandGain (float depth, float lean) noexcept
    {
        return 1.0f - depth * std::pow (std::max (lean, 0.0f), 1.6f);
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
    if (d <= 0.0f)
        return s;

    const auto dB = 24.0f * d;
    const auto g = dB <= -100.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
    s.gain = (double) g;
    s.bias = 0.15 * (double) d;
    s.tanhBias = std::tanh (s.bias);
    s.norm = 0.25 / (std::tanh (0.25 * s.gain + s.bias) - s.tanhBias);
    s.active = true;
    return s;
}

float shapeLfo (float r, float shape, float tanh8) noexcept
{
    if (shape <= 0.0f)
        return r;

    const auto a = std::clamp (shape * 2.0f, 0.0f, 1.0f);
    const auto b = std::clamp (shape * 2.0f - 1.0f, 0.0f, 1.0f);
    const auto t = std::asin (std::clamp (r, -1.0f, 1.0f)) * 0.63661975f;

    if (b > 0.0f)
        return t + (std::tanh (8.0f * r) / tanh8 - t) * b;
    return r + (t - r) * a;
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
                dry[k][i] = sub[k][i];
                if (isNonFinite (sub[k][i]))
                    sub[k][i] = 0.0f;
            }
        }

        const auto inStart = tremoloInRamp.getCurrent();
        const auto inEnd = tremoloInRamp.skip (n);

        if (inStart <= 0.0f && inEnd <= 0.0f)
            idleTremolo (n);
        else
            runTremolo (sub, nch, n, inStart, inEnd);

        for (int i = 0; i < n; ++i)
        {
            const auto g = outputGainRamp.next();
            const auto p = powerRamp.next();

            for (int k = 0; k < nch; ++k)
            {
                auto w = sub[k][i];
                if (isNonFinite (w))
                {
                    w = 0.0f;
                    metNonFinite = true;
                }
                const auto d = dry[k][i];
                const auto y = d + (w * g - d) * p;
                sub[k][i] = isNonFinite (y) ? 0.0f : y;
            }
        }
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

    const auto shape = lfoShape;
    const auto tanh8 = std::tanh (8.0f);

    for (int i = 0; i < count; ++i)
    {
        lfoIncrement += (lfoIncrementTarget - lfoIncrement) * lfoIncrementCoeff;
        lfoPhase += lfoIncrement;
        if (lfoPhase >= 1.0)
            lfoPhase -= 1.0;

        const auto d = depthRamp.next();
        const auto m = inStart + (float) (i + 1) * (inEnd - inStart) / (float) count;
        const auto beta = balanceRamp.next();
        const auto balLow = 1.0f - 0.75f * std::max (beta, 0.0f);
        const auto balHigh = 1.0f - 0.75f * std::max (-beta, 0.0f);
        const auto drive = DriveShape::forAmount (driveRamp.next());

        for (int k = 0; k < numChannels; ++k)
        {
            const auto offset = k == 1 ? (double) lfoWidth * 0.5 : 0.0;
            const auto r = (float) std::sin (twoPi * (lfoPhase - offset));
            const auto v = shapeLfo (r, shape, tanh8);
            const auto gLow = bandGain (d, (1.0f + v) / 2.0f);
            const auto gHigh = bandGain (d, (1.0f - v) / 2.0f);

            const auto x = channels[k][i];
            const auto u = drive.apply (x);
            const auto low = lowSection2.process (lowSection1.process (u, k), k);
            const auto high = highSection2.process (highSection1.process (u, k), k);
            const auto y = (float) (gLow * low * balLow + gHigh * high * balHigh);
            channels[k][i] = x + (y - x) * m;
        }
    }
}
} // namespace quorvane::dsp
