// The chain computes its sines, waveform, band gains and drive with vectorised approximations.
// This checks it against a plain per-sample implementation of the same formulas that uses the
// standard library's functions, over settings that reach every branch.

#include "DspTestSupport.h"

#include <functional>
#include <random>

using namespace quorvane;
using namespace quorvane::test;
using dsp::Controls;
using dsp::LinearRamp;
using dsp::Transport;

namespace
{
constexpr double sampleRate = 48000.0;

/** The signal chain written sample by sample, straight from its formulas. */
class ReferenceChain
{
public:
    // The crossover starts at the target held before this call and update() then sets the new one,
    // so a changed frequency glides in from the old value. clear() has to run before update(),
    // which may set the phase from the host's beat position; the other way round that lock would
    // be lost.
    void prepare (double rate, int inputs, const Controls& c, const Transport& t)
    {
        fs = rate;
        channelCount = inputs >= 2 ? 2 : 1;
        crossoverHz = crossoverTargetHz;
        design();
        // One-pole smoothing with a 50 ms time constant: at 48 kHz the coefficient is 1 -
        // exp(-1/2400), about 0.00042 per sample.
        incrementCoeff = 1.0 - std::exp (-1.0 / (0.05 * fs));
        for (auto* r : { &depth, &balance, &drive })
            r->reset (fs, 0.03);
        clear();
        in.reset (fs, 0.02);
        power.reset (fs, 0.02);
        output.reset (fs, 0.03);
        update (c, t, true);
    }

    void process (float* const* io, int channels, int samples, const Controls& c, const Transport& t)
    {
        const auto nch = std::min (channels, channelCount);
        update (c, t, false);
        float dry[2][32];
        bool metNonFinite = false;

        for (int start = 0; start < samples; start += 32)
        {
            const auto n = std::min (32, samples - start);
            for (int k = 0; k < nch; ++k)
                for (int i = 0; i < n; ++i)
                {
                    // The dry copy keeps the raw sample while the effect path gets 0 for a
                    // non-finite one, so a NaN in the input does not enter the filters.
                    auto& x = io[k][start + i];
                    dry[k][i] = x;
                    if (! std::isfinite (x))
                        x = 0.0f;
                }

            const auto inStart = in.getCurrent();
            // IN moves a whole sub-block at a time and run() interpolates between the two values.
            // idle() takes over only when both are 0, so a fade-out is finished first.
            const auto inEnd = in.skip (n);
            if (inStart <= 0.0f && inEnd <= 0.0f)
                idle (n);
            else
                run (io, nch, start, n, inStart, inEnd);

            for (int i = 0; i < n; ++i)
            {
                const auto g = output.next();
                const auto p = power.next();
                for (int k = 0; k < nch; ++k)
                {
                    auto& s = io[k][start + i];
                    auto w = s;
                    if (! std::isfinite (w))
                        w = 0.0f, metNonFinite = true;
                    // With p at 0 this is the dry sample, whatever the effect path produced. A
                    // non-finite dry sample fails the next check and becomes 0.
                    const auto y = dry[k][i] + (w * g - dry[k][i]) * p;
                    s = std::isfinite (y) ? y : 0.0f;
                }
            }
        }
        // Waits for the end of the host block, so later samples of the same block still run on the
        // bad filter state and enter the mix as 0.
        if (metNonFinite)
            clear();
    }

private:
    struct Section
    {
        double b0, b1, b2, a1, a2, s1[2] {}, s2[2] {};

        // Transposed direct form II with one pair of delay values per channel; s1 has to take the
        // old s2 before s2 is overwritten.
        double step (double x, int k)
        {
            const auto y = b0 * x + s1[k];
            s1[k] = b1 * x - a1 * y + s2[k];
            s2[k] = b2 * x - a2 * y;
            return y;
        }
    };

    void design()
    {
        const auto w = 2.0 * M_PI * crossoverHz / fs;
        const auto cs = std::cos (w);
        // sin(w) / sqrt(2) gives a Butterworth section. Two in series per band make a fourth-order
        // Linkwitz-Riley split, whose bands add up to a flat magnitude.
        const auto alpha = std::sin (w) / 1.4142136;
        const auto a0 = 1.0 + alpha;
        for (auto* s : { &low1, &low2 })
            s->b0 = s->b2 = (1.0 - cs) / 2.0 / a0, s->b1 = (1.0 - cs) / a0;
        for (auto* s : { &high1, &high2 })
            s->b0 = s->b2 = (1.0 + cs) / 2.0 / a0, s->b1 = -(1.0 + cs) / a0;
        for (auto* s : { &low1, &low2, &high1, &high2 })
            s->a1 = -2.0 * cs / a0, s->a2 = (1.0 - alpha) / a0;
    }

    void clearStates()
    {
        for (auto* s : { &low1, &low2, &high1, &high2 })
            s->s1[0] = s->s1[1] = s->s2[0] = s->s2[1] = 0.0;
    }

    // Also restarts the LFO cycle, which idle() must not do; it calls clearStates() alone.
    void clear()
    {
        clearStates();
        phase = 0.0;
    }

    void update (const Controls& c, const Transport& t, bool immediate)
    {
        const auto sync = c.tremoloSync >= 0.5f;
        // Rounded, then clamped to the nine divisions: 5.4 picks index 5 and 12 picks index 8.
        const auto beats = noteDivisions[(size_t) std::clamp ((int) std::round (c.tremoloNote), 0, 8)].beats;
        // A one-beat division at 90 bpm lasts 60 / 90 s, so the rate is 1.5 Hz. A reported tempo
        // of 0 counts as 20.
        const auto rate = sync ? 1.0 / (beats * 60.0 / std::clamp (t.bpm, 20.0, 999.0))
                               : speedPositionToHz ((double) c.tremoloSpeed);
        const auto inc = std::clamp (rate, 0.01, 40.0) / fs;

        immediate ? depth.jumpTo (c.tremoloDepth * 0.01f) : depth.setTarget (c.tremoloDepth * 0.01f);
        incrementTarget = inc;
        if (immediate)
            increment = inc;
        // Balance and drive get a target even when immediate is set, so they ramp after prepare()
        // while depth and the gains jump.
        balance.setTarget (std::clamp (c.tremoloBalance * 0.01f, -1.0f, 1.0f));
        drive.setTarget (std::clamp (c.tremoloDrive * 0.01f, 0.0f, 1.0f));
        shape = std::clamp (c.tremoloShape * 0.01f, 0.0f, 1.0f);
        width = std::clamp (c.tremoloStereo * 0.01f, 0.0f, 1.0f);
        crossoverTargetHz = std::clamp ((double) c.tremoloCrossover, 200.0, 2000.0);
        if (sync && t.isPlaying)
        {
            // The phase is the cycle fraction of the beat position: 10.5 beats over a two-beat
            // division is 5.25 cycles, phase 0.25. floor keeps the fraction positive for positions
            // below 0 as well.
            const auto q = t.ppqPosition / beats;
            phase = q - std::floor (q);
            increment = inc;
        }

        const auto on = c.tremoloOn >= 0.5f ? 1.0f : 0.0f;
        // -100 dB and below counts as silence, a gain of exactly 0.
        const auto gain = c.outputGain > -100.0f ? std::pow (10.0f, c.outputGain * 0.05f) : 0.0f;
        const auto pw = c.masterBypass >= 0.5f ? 0.0f : 1.0f;
        immediate ? in.jumpTo (on) : in.setTarget (on);
        immediate ? output.jumpTo (gain) : output.setTarget (gain);
        immediate ? power.jumpTo (pw) : power.setTarget (pw);
    }

    // The phase moves before it is used, so the first sample already sits one increment into the
    // cycle. One subtraction is enough, as the rate is capped at 40 Hz and an increment stays far
    // below 1 at audio sample rates.
    void stepPhase()
    {
        increment += (incrementTarget - increment) * incrementCoeff;
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    // While IN is off the LFO and the ramps keep moving, so the tremolo comes back where it would
    // have been. The filters are cleared once and not again until run() has used them.
    void idle (int n)
    {
        for (int i = 0; i < n; ++i)
            stepPhase();
        depth.skip (n), balance.skip (n), drive.skip (n);
        if (! statesCleared)
            clearStates(), statesCleared = true;
    }

    float lfo (float r) const
    {
        if (shape <= 0.0f)
            return r;
        // a blends sine into triangle over the first half of shape, b blends triangle into the
        // tanh curve over the second. Shape 0.3 gives a = 0.6 and b = 0; shape 0.75 gives a = 1
        // and b = 0.5.
        const auto a = std::clamp (shape * 2.0f, 0.0f, 1.0f);
        const auto b = std::clamp (shape * 2.0f - 1.0f, 0.0f, 1.0f);
        // asin turns the sine into a triangle, and the factor scales its peak of pi/2 to 1.
        const auto t = std::asin (std::clamp (r, -1.0f, 1.0f)) * 0.63661975f;
        return b > 0.0f ? t + (std::tanh (8.0f * r) / std::tanh (8.0f) - t) * b : r + (t - r) * a;
    }

    void run (float* const* io, int nch, int start, int n, float inStart, float inEnd)
    {
        statesCleared = false;
        // Differences up to 0.5% are left alone, which spares the redesign. Beyond that, each full
        // sub-block covers 32 / 1440 of the remaining distance at 48 kHz.
        if (std::abs (crossoverTargetHz - crossoverHz) > 0.005 * crossoverHz)
        {
            crossoverHz += (crossoverTargetHz - crossoverHz) * std::min (n / (0.03 * fs), 1.0);
            design();
        }

        for (int i = 0; i < n; ++i)
        {
            stepPhase();
            const auto d = depth.next();
            // Reaches inEnd on the last sample, the value the next sub-block starts from.
            const auto m = inStart + (float) (i + 1) * (inEnd - inStart) / (float) n;
            const auto beta = balance.next();
            // A positive balance lowers the low band, down to 0.25 at 1, and a negative one the
            // high band; the other band keeps its gain of 1.
            const auto balLow = 1.0f - 0.75f * std::max (beta, 0.0f);
            const auto balHigh = 1.0f - 0.75f * std::max (-beta, 0.0f);
            const auto dr = drive.next();
            const auto g = (double) std::pow (10.0f, 24.0f * dr * 0.05f);
            const auto bias = 0.15 * dr;
            // Normalised so that an input of 0.25 comes out as 0.25 at any drive above 0. Drive 0
            // skips the shaper, since tanh would still bend the signal at a gain of 1.
            const auto norm = dr > 0.0f ? 0.25 / (std::tanh (0.25 * g + bias) - std::tanh (bias)) : 1.0;

            for (int k = 0; k < nch; ++k)
            {
                const auto offset = k == 1 ? (double) width * 0.5 : 0.0;
                const auto v = lfo ((float) std::sin (2.0 * M_PI * (phase - offset)));
                // The clamp at 0 matters: a v rounded to just below -1 would make pow return NaN.
                // At v = 1 the low band falls to 1 - d while the high band stays at 1.
                const auto gLow = 1.0f - d * std::pow (std::max ((1.0f + v) / 2.0f, 0.0f), 1.6f);
                const auto gHigh = 1.0f - d * std::pow (std::max ((1.0f - v) / 2.0f, 0.0f), 1.6f);

                auto& s = io[k][start + i];
                const auto x = s;
                const auto u = dr > 0.0f ? (std::tanh (g * x + bias) - std::tanh (bias)) * norm : (double) x;
                const auto low = low2.step (low1.step (u, k), k);
                const auto high = high2.step (high1.step (u, k), k);
                const auto y = (float) (gLow * low * balLow + gHigh * high * balHigh);
                s = x + (y - x) * m;
            }
        }
    }

    double fs = 48000.0;
    int channelCount = 2;
    double phase = 0.0, increment = 0.0, incrementTarget = 0.0, incrementCoeff = 0.0;
    float shape = 0.0f, width = 0.0f;
    double crossoverTargetHz = 900.0, crossoverHz = 0.0;
    bool statesCleared = false;
    LinearRamp depth, balance, drive, in, output, power;
    Section low1 {}, low2 {}, high1 {}, high2 {};
};

/** Controls for host block b (of 48 blocks), and the transport the host reports with it. */
using Schedule = std::function<Controls (int block)>;

struct Case
{
    const char* name;
    Schedule controls;
    int channels = 2;
    bool playing = false;
};

/** Largest difference between the chain and the reference over 2 s of full-scale noise. */
double maxDifference (const Case& c)
{
    constexpr int block = 2000;
    constexpr int blocks = 48;
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);

    Transport transport;
    transport.bpm = 97.0;
    transport.ppqPosition = 3.3;
    transport.isPlaying = c.playing;

    dsp::TremoloChain chain;
    ReferenceChain reference;
    chain.prepare (sampleRate, c.channels, c.controls (0), transport);
    reference.prepare (sampleRate, c.channels, c.controls (0), transport);

    double worst = 0.0;
    std::vector<Signal> a ((size_t) c.channels, Signal (block)), b = a;
    for (int n = 0; n < blocks; ++n)
    {
        for (auto& ch : a)
            for (auto& x : ch)
                x = noise (rng);
        // Both chains work in place, so the reference needs its own copy taken before processing.
        b = a;
        // Uneven host blocks, so sub-blocks of every length and IN ramps across them occur.
        const auto size = 37 + (n * 211) % (block - 37);
        float* pa[2] { a[0].data(), a.back().data() };
        float* pb[2] { b[0].data(), b.back().data() };
        chain.process (pa, c.channels, size, c.controls (n), transport);
        reference.process (pb, c.channels, size, c.controls (n), transport);

        for (size_t k = 0; k < a.size(); ++k)
            for (int i = 0; i < size; ++i)
                worst = std::max (worst, (double) std::abs (a[k][(size_t) i] - b[k][(size_t) i]));
        // At 97 bpm a block of 248 samples moves the position by 248 / 48000 * 97 / 60, about
        // 0.00835 beats.
        transport.ppqPosition += size / sampleRate * transport.bpm / 60.0;
    }
    return worst;
}
} // namespace

class Reference : public EachInstructionSet
{
};
QUORVANE_ON_EACH_INSTRUCTION_SET (Reference);

TEST_P (Reference, OptimisedChainMatchesThePlainFormulas)
{
    const auto heavy = [] (int) {
        Controls c;
        c.tremoloDrive = 100.0f;
        c.tremoloShape = 75.0f;
        c.tremoloStereo = 100.0f;
        c.tremoloSync = 1.0f;
        return c;
    };
    // Drive, depth and balance ramp back and forth (also through drive 0), the IN and power
    // switches and the crossover move; shape 30 blends sine and triangle, width 40.
    const auto ramping = [] (int b) {
        Controls c;
        // Drive takes 0, 45 and 90 for three blocks each, while depth runs through 20, 60, 100, 40
        // and 80, one value per block.
        c.tremoloDrive = (float) ((b / 3) % 3) * 45.0f;
        c.tremoloDepth = 20.0f + (float) ((b * 7) % 5) * 20.0f;
        c.tremoloBalance = b % 2 == 0 ? -60.0f : 80.0f;
        c.tremoloShape = 30.0f;
        c.tremoloStereo = 40.0f;
        c.tremoloSpeed = 7.3f;
        c.tremoloCrossover = b < 20 ? 400.0f : 1800.0f;
        c.tremoloOn = b % 9 == 4 ? 0.0f : 1.0f;
        c.masterBypass = b % 13 == 6 ? 1.0f : 0.0f;
        c.outputGain = b % 4 == 1 ? -6.0f : 3.0f;
        return c;
    };
    const auto synced = [] (int b) {
        Controls c;
        c.tremoloSync = 1.0f;
        // A new division in each block makes the locked phase jump with it.
        c.tremoloNote = (float) (b % 9);
        c.tremoloDepth = 100.0f;
        c.tremoloShape = b < 24 ? 100.0f : 50.0f;
        c.tremoloDrive = 10.0f;
        return c;
    };

    const Case cases[] {
        { "defaults", [] (int) { return Controls {}; } },
        { "heavy", heavy, 2, true },
        { "ramping", ramping },
        { "synced with a playing host", synced, 2, true },
        { "mono, ramping", ramping, 1 },
    };

    // The output is float and the approximations are accurate to a few float ulps (the gains)
    // or far better (sine, drive). A few ulps at full scale are about 5e-7; 1e-5 (-100 dBFS)
    // leaves room for the ulps the filters and the crossfades may add on top, while any slip in
    // a formula (a wrong constant, branch or phase) shows up at 1e-3 or more.
    for (const auto& c : cases)
        EXPECT_LE (maxDifference (c), 1.0e-5) << c.name;
}
