/*
 * Renders synthetic signals through the tremolo chain and compares the results with values worked
 * out independently in each test. Most tests build a chain with `prepared`, change the controls,
 * run it and then read the output or the chain's internal state, such as its LFO phase, ramps and
 * filter memory. Tests of the band gains stop the LFO at a chosen phase and bypass the control
 * refresh, so that one gain can be measured. The transport follower, the LFO and drive curves and
 * the choice of instruction set are tested on their own. The last suite repeats on every supported
 * instruction set and compares outputs across block sizes and against recorded samples.
 */
#include "DspTestSupport.h"

#include <complex>
#include <cstdint>
#include <iterator>
#include <limits>

using namespace quorvane;
using namespace quorvane::test;
using dsp::Controls;
using dsp::TremoloChain;

namespace
{
// At this rate 1440 samples last 30 ms and 960 last 20 ms, the ramp lengths that the expected
// values below are built on.
constexpr double fs = 48000.0;

Controls still (float depth = 60.0f)
{
    Controls c;
    c.tremoloDepth = depth;
    return c;
}

/** Freezes the LFO at a phase so the band gains hold still. */
void freezeLfo (TremoloChain& chain, double phase)
{
    // The current step and its target both go to zero, so the phase stays put whichever of the two
    // the chain works from.
    chain.lfoIncrement = chain.lfoIncrementTarget = 0.0;
    chain.lfoPhase = phase;
}

/** Runs without refreshing the targets, so frozen state stays frozen. */
void runFrozen (TremoloChain& chain, std::vector<Signal>& channels)
{
    // Calls `run` directly because `process` would compute the targets from the controls again and
    // set the LFO moving. There is room for two channels at most.
    float* ptrs[2] {};
    for (size_t k = 0; k < channels.size(); ++k)
        ptrs[k] = channels[k].data();
    chain.run (ptrs, (int) channels.size(), (int) channels[0].size());
}

// Output level over input level for one channel of a steady tone, so 1 means unchanged and 0
// silent. A tone far from the crossover lies almost wholly in one band, which makes the ratio that
// band's gain.
double bandLevel (double hz, float depth, float balance, double phase, int channel = 0, float width = 0.0f)
{
    auto c = still (depth);
    c.tremoloBalance = balance;
    c.tremoloStereo = width;
    auto chain = prepared (c);
    freezeLfo (chain, phase);
    std::vector<Signal> io { sine (hz, fs, 9600), sine (hz, fs, 9600) };
    runFrozen (chain, io);
    // Measures only the second half. By sample 4800 the filters have settled and the balance,
    // which `prepare` leaves ramping over 1440 samples, has arrived.
    return rms (io[(size_t) channel], 4800) / rms (sine (hz, fs, 9600), 4800);
}
} // namespace

// The crossover moves once per sub-block, by n / 1440 of the remaining distance, so its end value
// reveals how the block was split. From 200 towards 2000 it goes 240, 279.11, 286.28; one step of
// 70 samples would give 287.5 instead.
TEST (BlockFrame, SeventySamplesRunAsThirtyTwoThirtyTwoSix)
{
    auto c = still();
    c.tremoloCrossover = 200.0f;
    auto chain = prepared (c);
    c.tremoloCrossover = 2000.0f;

    std::vector<Signal> io { Signal (70, 0.1f), Signal (70, 0.1f) };
    run (chain, io, 70, c);

    double expected = 200.0;
    // The cap at 1 keeps a step from passing its target when n exceeds the 1440-sample time
    // constant.
    for (const int n : { 32, 32, 6 })
        expected += (2000.0 - expected) * std::min (n / (0.03 * fs), 1.0);
    EXPECT_DOUBLE_EQ (chain.crossoverHz, expected);
}

TEST (BlockFrame, ZeroSampleBlockRefreshesTargetsAndMovesNothing)
{
    auto c = still();
    auto chain = prepared (c);
    const auto phase = chain.lfoPhase;
    c.tremoloDepth = 20.0f;
    std::vector<Signal> io { Signal(), Signal() };
    // With zero samples there is nothing to read or write, so null channel pointers must be
    // accepted.
    float* ptrs[2] { nullptr, nullptr };
    chain.process (ptrs, 2, 0, c, {});
    // The depth of 20 arrives as a target of 0.2 while the current value stays at 0.6, because
    // ramps advance per sample and there were none.
    EXPECT_FLOAT_EQ (chain.depthRamp.getTarget(), 0.2f);
    EXPECT_FLOAT_EQ (chain.depthRamp.getCurrent(), 0.6f);
    EXPECT_EQ (chain.lfoPhase, phase);
}

TEST (BlockFrame, UnpreparedOrChannelLessPassesUntouched)
{
    TremoloChain chain;
    auto input = sine (440.0, fs, 100);
    std::vector<Signal> io { input, input };
    run (chain, io, 100, still());
    EXPECT_EQ (io[0], input);

    // A prepared chain that is handed zero channels must also leave the buffer alone, even though
    // the pointer and the sample count are valid.
    auto ready = prepared (still());
    float* ptrs[1] { io[0].data() };
    ready.process (ptrs, 0, 100, still(), {});
    EXPECT_EQ (io[0], input);
}

// Depth, drive and gain are set to extremes so that any trace of the effect path would show, and
// the amplitude of 1.5 would expose clipping. The bypass is on before `prepare`, so no fade is
// under way. Finite samples must match exactly; infinities and NaNs come out as zero even when
// bypassed.
TEST (BlockFrame, PowerOffSettledGivesTheInputSampleForSample)
{
    auto c = still (100.0f);
    c.tremoloDrive = 100.0f;
    c.outputGain = 12.0f;
    c.masterBypass = 1.0f;
    auto chain = prepared (c);

    auto input = sine (300.0, fs, 4000, 1.5f);
    input[100] = std::numeric_limits<float>::infinity();
    input[200] = std::numeric_limits<float>::quiet_NaN();
    std::vector<Signal> io { input, input };
    run (chain, io, 512, c);

    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_EQ (io[0][i], std::isfinite (input[i]) ? input[i] : 0.0f) << i;
}

// A match sample for sample also shows that the crossover is out of the path, since its phase
// shift would alter the waveform. The factor 0.05 is 1/20, so -12 dB gives 10^-0.6, about 0.251.
TEST (BlockFrame, InOffPowerOnGivesInputTimesOutputGain)
{
    auto c = still (100.0f);
    c.tremoloOn = 0.0f;
    c.outputGain = -12.0f;
    auto chain = prepared (c);
    const auto input = sine (300.0, fs, 2000);
    std::vector<Signal> io { input, input };
    run (chain, io, 256, c);
    const auto g = std::pow (10.0f, -12.0f * 0.05f);
    for (size_t i = 0; i < input.size(); ++i)
        EXPECT_FLOAT_EQ (io[1][i], input[i] * g);
}

// Runs twin chains, one fed a NaN and the other a zero at the same place. Equal output everywhere
// else shows that the NaN entered the filters as zero, and equal phases show that the state was
// not cleared, which would have reset the phase.
TEST (BlockFrame, OneNanGivesZeroThereOnlyAndClearsNothing)
{
    const auto c = still();
    auto withNan = sine (500.0, fs, 3000);
    auto withZero = withNan;
    withNan[1000] = std::numeric_limits<float>::quiet_NaN();
    withZero[1000] = 0.0f;

    auto a = prepared (c);
    auto b = prepared (c);
    std::vector<Signal> ioA { withNan, withNan }, ioB { withZero, withZero };
    run (a, ioA, 512, c);
    run (b, ioB, 512, c);

    EXPECT_EQ (ioA[0][1000], 0.0f);
    for (size_t i = 0; i < withNan.size(); ++i)
    {
        // Sample 1000 is left out because the twins may differ there: the NaN forces an output of
        // zero, while the chain fed a zero can still give what its filters hold.
        if (i != 1000)
        {
            ASSERT_EQ (ioA[0][i], ioB[0][i]) << i;
        }
    }
    EXPECT_EQ (a.lfoPhase, b.lfoPhase);
}

// The warm-up block moves the LFO away from phase 0, so finding 0 at the end proves a reset. The
// reset has to come after the last sample, or the rest of the block would have advanced the phase
// again.
TEST (BlockFrame, NonFiniteTremoloResultIsZeroedAndClearsStateAfterTheBlock)
{
    const auto c = still();
    auto chain = prepared (c);
    std::vector<Signal> warm { sine (500.0, fs, 1000), sine (500.0, fs, 1000) };
    run (chain, warm, 1000, c);

    // A recursive filter feeds its state back into itself, so a NaN here would persist in every
    // later sample if the state were not cleared.
    chain.lowSection1.s1[0] = std::numeric_limits<double>::quiet_NaN(); // a filter that ran away
    std::vector<Signal> io { sine (500.0, fs, 64), sine (500.0, fs, 64) };
    run (chain, io, 64, c);

    for (const auto& channel : io)
        for (const auto x : channel)
            EXPECT_TRUE (std::isfinite (x));
    EXPECT_EQ (io[0][5], 0.0f);
    EXPECT_EQ (chain.lfoPhase, 0.0);
    EXPECT_EQ (chain.lowSection1.s1[0], 0.0);
    // Looks at another section and the other channel, because the reset covers the whole chain and
    // not just the filter that failed.
    EXPECT_EQ (chain.highSection2.s2[1], 0.0);
}

// The chain is prepared for one channel but handed two; the second must come back unchanged.
TEST (BlockFrame, MonoProcessesOneChannel)
{
    const auto c = still (100.0f);
    auto chain = prepared (c, fs, 1);
    EXPECT_EQ (chain.getChannels(), 1);
    const auto input = sine (300.0, fs, 512);
    std::vector<Signal> io { input, input };
    run (chain, io, 512, c);
    EXPECT_NE (io[0], input);
    EXPECT_EQ (io[1], input);
}

TEST (BlockFrame, PowerAndOutputRampsMoveLinearlyPerSample)
{
    auto c = still (0.0f);
    c.tremoloOn = 0.0f; // output = input × gain, crossfaded with the dry input by power
    auto chain = prepared (c);
    c.masterBypass = 1.0f;
    const Signal ones (2000, 1.0f);
    std::vector<Signal> io { ones, ones };
    c.outputGain = -6.0f;
    run (chain, io, 2000, c);

    // Power fades the effect path (gain ramping to 0.5) into the dry copy over 960 samples.
    for (const int i : { 0, 100, 480, 959 })
    {
        // Output is dry + (wet - dry) * p with a dry value of 1. Using i + 1 means the first
        // sample already holds one ramp step. At i = 480, p is 0.499 and g is 0.833, giving about
        // 0.917.
        const auto p = 1.0f - (float) (i + 1) / 960.0f;
        const auto g = 1.0f + (std::pow (10.0f, -0.3f) - 1.0f) * (float) (i + 1) / 1440.0f;
        EXPECT_NEAR (io[0][(size_t) i], 1.0f + (g - 1.0f) * p, 1e-5f) << i;
    }
    // Once the fade is over, the output is exactly the dry input, whatever the output gain.
    EXPECT_EQ (io[0][1500], 1.0f);
}

TEST (ControlTargets, RatesFromSpeedAndTempo)
{
    struct Case
    {
        float sync, note, speed;
        double bpm;
        double hz;
    };
    // Free-running, position 3.5 gives the geometric mean of 3 and 4 Hz. Synced, the rate is beats
    // per second over beats per cycle: note 2 lasts half a beat, so 120 bpm gives 2 / 0.5 = 4 Hz.
    // A tempo of 5 counts as 20, a fractional note index of 5.4 counts as 5, and index 12 gives
    // the same four-beat cycle as index 8.
    const Case cases[] = {
        { 0.0f, 2.0f, 4.0f, 120.0, 4.0 },   { 0.0f, 2.0f, 3.5f, 120.0, std::sqrt (12.0) },
        { 1.0f, 2.0f, 4.0f, 120.0, 4.0 },   { 1.0f, 1.0f, 4.0f, 120.0, 6.0 },
        { 1.0f, 8.0f, 4.0f, 60.0, 0.25 },   { 1.0f, 0.0f, 4.0f, 999.0, 40.0 },
        { 1.0f, 6.0f, 4.0f, 135.0, 1.5 },   { 1.0f, 2.0f, 4.0f, 5.0, 20.0 / 30.0 },
        { 1.0f, 12.0f, 4.0f, 120.0, 0.5 },  { 1.0f, 5.4f, 4.0f, 90.0, 1.5 },
    };
    for (const auto& k : cases)
    {
        Controls c;
        c.tremoloSync = k.sync;
        c.tremoloNote = k.note;
        c.tremoloSpeed = k.speed;
        dsp::Transport t;
        t.bpm = k.bpm;
        TremoloChain chain;
        chain.prepare (fs, 2, c, t);
        // The increment is in cycles per sample, so multiplying by the sample rate gives hertz. A
        // single `prepare` is enough, as the rate jumps to its target instead of gliding.
        EXPECT_NEAR (chain.lfoIncrementTarget * fs, k.hz, 1e-9) << k.note << " at " << k.bpm;
        EXPECT_DOUBLE_EQ (chain.lfoIncrement, chain.lfoIncrementTarget);
    }
}

// While synced and playing, the phase is the fractional part of the beat position divided by the
// note's length in beats: 10.5 / 1 gives 0.5.
TEST (ControlTargets, PhaseLocksToThePlayingHost)
{
    Controls c;
    c.tremoloSync = 1.0f;
    c.tremoloNote = 5.0f; // 1/4
    auto chain = prepared (c);

    dsp::Transport playing { 90.0, 10.5, true };
    chain.updateTargets (c, playing, false);
    EXPECT_DOUBLE_EQ (chain.lfoPhase, 0.5);
    EXPECT_NEAR (chain.lfoIncrement * fs, 1.5, 1e-12);

    // Switching the note while playing jumps to the new note's cycle fraction.
    c.tremoloNote = 7.0f; // 1/2: 10.5 / 2 = 5.25
    chain.updateTargets (c, playing, false);
    EXPECT_DOUBLE_EQ (chain.lfoPhase, 0.25);

    // Stopped, or sync off: the phase runs free.
    chain.lfoPhase = 0.125;
    // The lock would put the phase back to 0.25, so 0.125 surviving shows that the host position
    // was ignored.
    chain.updateTargets (c, { 90.0, 10.5, false }, false);
    EXPECT_DOUBLE_EQ (chain.lfoPhase, 0.125);
    c.tremoloSync = 0.0f;
    chain.updateTargets (c, playing, false);
    EXPECT_DOUBLE_EQ (chain.lfoPhase, 0.125);
}

// After a new `prepare`, depth, tremolo on/off and output gain hold their new values at once,
// while balance and drive still stand at their old value of 0 with a full 1440-sample ramp ahead.
TEST (ControlTargets, PrepareJumpsAllButBalanceAndDrive)
{
    Controls c;
    auto chain = prepared (c);
    c.tremoloBalance = 50.0f;
    c.tremoloDrive = 40.0f;
    c.tremoloDepth = 10.0f;
    c.outputGain = -12.0f;
    c.tremoloOn = 0.0f;
    chain.prepare (fs, 2, c, {});

    EXPECT_FLOAT_EQ (chain.depthRamp.getCurrent(), 0.1f);
    EXPECT_FLOAT_EQ (chain.tremoloInRamp.getCurrent(), 0.0f);
    EXPECT_NEAR (chain.outputGainRamp.getCurrent(), 0.2512f, 1e-4f);
    EXPECT_FLOAT_EQ (chain.balanceRamp.getCurrent(), 0.0f);
    EXPECT_FLOAT_EQ (chain.driveRamp.getCurrent(), 0.0f);
    EXPECT_EQ (chain.balanceRamp.getCountdown(), 1440);
    EXPECT_EQ (chain.driveRamp.getCountdown(), 1440);
    EXPECT_FLOAT_EQ (chain.driveRamp.getTarget(), 0.4f);
}

TEST (TransportFollower, FillsGapsFromTheLastReportedPosition)
{
    // A host that reports its position only every tenth block keeps the same lock as one that
    // reports every block.
    Controls c;
    c.tremoloSync = 1.0f;
    c.tremoloNote = 5.0f;
    const double bpm = 100.0;
    const int block = 441;

    dsp::TransportFollower every, sparse;
    for (int b = 0; b < 60; ++b)
    {
        dsp::HostPosition now;
        now.hasPosition = now.hasBpm = now.hasPpq = now.isPlaying = true;
        now.bpm = bpm;
        // Each block of 441 samples at 100 bpm moves the position by 441 / 48000 * 100 / 60 =
        // 0.0153 beats, which the sparse follower has to add by itself for nine blocks in a row.
        now.ppq = 3.0 + b * block / fs * bpm / 60.0;
        const auto a = every.resolve (now, fs);
        const auto s = sparse.resolve (b % 10 == 0 ? now : dsp::HostPosition {}, fs);
        EXPECT_DOUBLE_EQ (s.bpm, bpm);
        EXPECT_TRUE (s.isPlaying);
        EXPECT_NEAR (s.ppqPosition, a.ppqPosition, 1e-9) << b;
        // Order matters: `resolve` gives the position at the start of a block, and `advance` then
        // accounts for that block's samples.
        every.advance (block);
        sparse.advance (block);
    }

    dsp::TransportFollower fresh; // nothing reported since prepare: the defaults
    const auto t = fresh.resolve ({}, fs);
    EXPECT_EQ (t.bpm, 120.0);
    EXPECT_FALSE (t.isPlaying);

    dsp::HostPosition beatOnly; // a beat position without a tempo locks at 120
    beatOnly.hasPosition = beatOnly.hasPpq = beatOnly.isPlaying = true;
    beatOnly.ppq = 2.0;
    const auto u = fresh.resolve (beatOnly, fs);
    EXPECT_EQ (u.bpm, 120.0);
    EXPECT_TRUE (u.isPlaying);
}

// With no modulation the two bands must add up to an all-pass: level unchanged at every frequency,
// only phase altered. An impulse goes in because the transform of what comes out is the chain's
// frequency response.
TEST (Tremolo, DepthZeroIsTheFlatLinkwitzRileySum)
{
    auto chain = prepared (still (0.0f));
    const int n = 16384;
    std::vector<Signal> io { Signal ((size_t) n, 0.0f), Signal ((size_t) n, 0.0f) };
    io[0][0] = io[1][0] = 1.0f;
    run (chain, io, 512, still (0.0f));

    // Magnitude of the impulse response at log-spaced frequencies, by direct DFT.
    for (double f = 20.0; f <= 20000.0; f *= 1.25)
    {
        std::complex<double> h;
        // Correlates the response with a complex sinusoid at f, which need not fall on an FFT bin,
        // so the frequencies can be spaced by ratio.
        for (int i = 0; i < n; ++i)
            h += (double) io[0][(size_t) i] * std::polar (1.0, -2.0 * M_PI * f * i / fs);
        EXPECT_NEAR (20.0 * std::log10 (std::abs (h)), 0.0, 0.01) << f << " Hz";
    }
    EXPECT_NE (io[0][1], 0.0f); // not the input: the phase turns through the crossover
}

TEST (Tremolo, FullDepthSilencesOneBandAtEachPeak)
{
    // 100 Hz lives in the low band, 8 kHz in the high band.
    EXPECT_LT (bandLevel (100.0, 100.0f, 0.0f, 0.25), 0.01);  // positive peak: low band silent
    EXPECT_NEAR (bandLevel (8000.0, 100.0f, 0.0f, 0.25), 1.0, 0.01);
    EXPECT_LT (bandLevel (8000.0, 100.0f, 0.0f, 0.75), 0.01); // negative peak: high band silent
    EXPECT_NEAR (bandLevel (100.0, 100.0f, 0.0f, 0.75), 1.0, 0.01);
    // At phase 0 the LFO sits midway between its peaks, and the full-depth gain is 1 - 0.5^1.6,
    // about 0.67, not one half.
    EXPECT_NEAR (bandLevel (100.0, 100.0f, 0.0f, 0.0), 1.0 - std::pow (0.5, 1.6), 0.01);
}

// Depth 0 leaves balance as the only influence. At either extreme one band drops to a quarter of
// its level while the other keeps all of it.
TEST (Tremolo, BalanceLeansByAQuarter)
{
    EXPECT_NEAR (bandLevel (100.0, 0.0f, 100.0f, 0.0), 0.25, 0.005);
    EXPECT_NEAR (bandLevel (8000.0, 0.0f, 100.0f, 0.0), 1.0, 0.005);
    EXPECT_NEAR (bandLevel (8000.0, 0.0f, -100.0f, 0.0), 0.25, 0.005);
    EXPECT_NEAR (bandLevel (100.0, 0.0f, -100.0f, 0.0), 1.0, 0.005);
}

// With the first channel at phase 0.25, full width puts the second at 0.75, where the low band is
// at full level. At width 0 both share a phase and both are silent.
TEST (Tremolo, WidthPutsTheSecondChannelHalfACycleBehind)
{
    EXPECT_LT (bandLevel (100.0, 100.0f, 0.0f, 0.25, 0, 100.0f), 0.01);
    EXPECT_NEAR (bandLevel (100.0, 100.0f, 0.0f, 0.25, 1, 100.0f), 1.0, 0.01);
    EXPECT_LT (bandLevel (100.0, 100.0f, 0.0f, 0.25, 1, 0.0f), 0.01);
}

// The function receives the sine's value and not the phase, so the triangle is computed here from
// the phase as an independent check. Shape 0 is the sine itself, 0.5 the triangle and 1 a
// squared-off tanh scaled to peak at 1; 0.25 lies halfway between sine and triangle.
TEST (Tremolo, ShapesAgainstIndependentCurves)
{
    const auto tanh8 = std::tanh (8.0f);
    for (double p = 0.0; p < 1.0; p += 0.01)
    {
        const auto r = (float) std::sin (2.0 * M_PI * p);
        const auto triangle = p < 0.25 ? 4.0 * p : p < 0.75 ? 2.0 - 4.0 * p : 4.0 * p - 4.0;
        EXPECT_EQ (dsp::shapeLfo (r, 0.0f, tanh8), r);
        EXPECT_NEAR (dsp::shapeLfo (r, 0.5f, tanh8), triangle, 2e-3) << p;
        EXPECT_NEAR (dsp::shapeLfo (r, 1.0f, tanh8), std::tanh (8.0 * r) / std::tanh (8.0), 1e-5) << p;
        EXPECT_NEAR (dsp::shapeLfo (r, 0.25f, tanh8), (r + triangle) / 2.0, 2e-3) << p;
    }
}

TEST (Tremolo, LfoDipsOncePerCycle)
{
    // At 4 Hz the low band of a 100 Hz tone dips four times a second.
    auto c = still (100.0f);
    auto chain = prepared (c);
    std::vector<Signal> io { sine (100.0, fs, 96000), sine (100.0, fs, 96000) };
    run (chain, io, 512, c);

    int dips = 0;
    bool low = false;
    // A 480-sample window holds exactly one cycle of the 100 Hz tone, so its level follows the
    // tremolo and not the tone's own waveform.
    for (size_t w = 0; w + 480 <= io[0].size(); w += 480) // 10 ms windows
    {
        const auto level = rms (io[0], w, w + 480) / (0.5 / std::sqrt (2.0));
        // Two thresholds stop one dip from counting twice: after falling below 0.2, the level has
        // to rise above 0.6 before another dip can count.
        if (! low && level < 0.2)
        {
            ++dips;
            low = true;
        }
        else if (level > 0.6)
            low = false;
    }
    // 96000 samples are 2 seconds, and 2 s * 4 Hz = 8.
    EXPECT_EQ (dips, 8);
}

TEST (Tremolo, CrossoverGlide)
{
    auto c = still();
    c.tremoloCrossover = 1000.0f;
    auto chain = prepared (c);
    c.tremoloCrossover = 1004.0f;
    std::vector<Signal> io { Signal (4800, 0.1f), Signal (4800, 0.1f) };
    run (chain, io, 256, c);
    // A change of 4 Hz at 1000 Hz is too small to start the glide, so the crossover stays exactly
    // where it was.
    EXPECT_EQ (chain.crossoverHz, 1000.0);

    c.tremoloCrossover = 200.0f;
    chain = prepared (c);
    c.tremoloCrossover = 2000.0f;
    std::vector<Signal> thirtyMs { Signal (1440, 0.1f), Signal (1440, 0.1f) };
    run (chain, thirtyMs, 1440, c);
    // The fraction of the 1800 Hz jump still to go. The 45 sub-block steps leave (1 - 32 /
    // 1440)^45 = 0.364, close to the 0.368 of a true exponential, hence the tolerance of 0.01.
    const auto remaining = (2000.0 - chain.crossoverHz) / 1800.0;
    EXPECT_NEAR (remaining, std::exp (-1.0), 0.01); // time constant about 30 ms
}

TEST (Drive, FiguresAndNormalisation)
{
    struct Case { float drive, in; double out, tolerance; };
    // The curve is normalised so that an input of 0.25 comes out as 0.25 at any drive. At full
    // drive quieter input is lifted (0.01 to 0.04) and louder input held down (1 to 0.25).
    // Negative input is shaped differently (-0.25 to -0.34), zero stays zero, and drive 0 must
    // return its input exactly.
    const Case cases[] = {
        { 1.0f, 0.01f, 0.04, 0.005 },   { 1.0f, 0.25f, 0.25, 1e-9 },   { 1.0f, -0.25f, -0.34, 0.01 },
        { 1.0f, 1.0f, 0.25, 0.01 },     { 0.5f, 1.0f, 0.32, 0.01 },    { 0.5f, -1.0f, -0.38, 0.01 },
        { 0.01f, 1.0f, 0.77, 0.01 },    { 0.3f, 0.0f, 0.0, 1e-12 },    { 0.0f, 3.0f, 3.0, 0.0 },
        { 0.01f, 0.25f, 0.25, 1e-9 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (dsp::DriveShape::forAmount (c.drive).apply (c.in), c.out, c.tolerance) << c.drive << " " << c.in;
}

TEST (Dispatch, TheBestInstructionSetTheMachineRunsIsChosenAndBaselineIsAlwaysThere)
{
    const auto sets = dsp::getSupportedInstructionSets();
    ASSERT_FALSE (sets.empty());
    EXPECT_EQ (sets.front(), dsp::InstructionSet::baseline);
    // The list runs from baseline to best, and the chain starts on the last entry. This relies on
    // tests that switch sets restoring the previous one.
    EXPECT_EQ (dsp::getInstructionSet(), sets.back());
}

class ChainBuild : public EachInstructionSet
{
};
QUORVANE_ON_EACH_INSTRUCTION_SET (ChainBuild);

// The first size, one sample at a time, sets the reference, and every other size must equal it
// exactly. Drive and balance are still ramping at the start, so the ramps are covered too. The
// controls stay fixed because a gliding crossover steps by sub-block length and would depend on
// the split.
TEST_P (ChainBuild, OutputDoesNotDependOnTheHostBlockSize)
{
    Controls c;
    c.tremoloDepth = 80.0f;
    c.tremoloShape = 30.0f;
    c.tremoloStereo = 40.0f;
    c.tremoloDrive = 50.0f;
    c.tremoloBalance = -20.0f;

    std::vector<Signal> reference;
    for (const int block : { 1, 7, 32, 33, 256, 4096 })
    {
        auto chain = prepared (c);
        std::vector<Signal> io { sine (220.0, fs, 9000), sine (330.0, fs, 9000) };
        run (chain, io, block, c);
        if (reference.empty())
            reference = io;
        else
            EXPECT_EQ (io, reference) << "block " << block;
    }
}

TEST_P (ChainBuild, GoldenOutputs)
{
    // Recorded from the plain build before the loops were vectorised for wider instruction sets:
    // samples at fixed positions (sub-block edges, host-block edges, the control change at 4800)
    // and each channel's energy, for 0.2 s of noise with one NaN, in host blocks of 300.
    struct Channel
    {
        double energy;
        float at[16];
    };
    struct Golden
    {
        const char* name;
        std::vector<Channel> channels;
    };
    const int positions[16] { 0, 1, 31, 32, 33, 299, 300, 1000, 2047, 4799, 4800, 4801, 6000, 7777, 9000, 9599 };
    // Entries pair by index with `settings` below, so both lists must keep the same order. Nine
    // significant digits are enough to restore a float exactly, which the zero tolerance of the
    // baseline build needs.
    const Golden golden[] {
        { "defaults", {
            { 1728.137572,
              { -0.586268723f, 0.247703597f, 0.318324059f, 0.149232253f, -0.311841428f, -0.249625981f,
                0.567699969f, -0.0616922677f, -0.719196856f, 0.390434355f, -0.784232497f, -0.373009831f,
                0.302786559f, 0.108607531f, -0.21214962f, -0.444289446f } },
            { 1721.750747,
              { -0.590981066f, 0.361448407f, -0.77421397f, -0.291298777f, 0.362358779f, 0.415544719f,
                -0.381007642f, 0.530889213f, -0.0896323919f, 0.921753526f, 0.329027563f, 0.737434804f,
                0.254428625f, 0.0120661072f, 0.0215601027f, -0.253733218f } } } },
        { "heavy", {
            { 416.3390238,
              { -0.153608382f, 0.148950189f, 0.135601908f, 0.0802187622f, -0.232621953f, -0.16598165f,
                0.154639304f, -0.131248668f, -0.246787533f, 0.126837969f, -0.185271859f, -0.121515393f,
                0.0106218755f, 0.0556204915f, -0.239228368f, -0.417661488f } },
            { 538.3334623,
              { -0.277613282f, 0.297805995f, -0.480098009f, -0.344408035f, 0.253792942f, 0.416308463f,
                -0.166434765f, 0.195221007f, -0.0968196392f, 0.452134252f, 0.325754374f, 0.231667906f,
                0.136623159f, -0.0135369543f, -0.008746773f, -0.13680014f } } } },
        { "ramping", {
            { 309.9851941,
              { -0.223229527f, 0.0800851509f, 0.177987963f, 0.120716527f, -0.164582461f, -0.18386215f,
                0.230992258f, -0.0267015696f, -0.275058061f, 0.187090337f, -0.341240555f, -0.254246175f,
                0.0411856472f, -0.0238967538f, -0.0503473878f, -0.149413586f } },
            { 275.3854988,
              { -0.129321456f, 0.0873916894f, -0.191578358f, -0.111366048f, 0.0872450769f, 0.1141278f,
                -0.0941048861f, 0.184472919f, -0.104557097f, 0.423005402f, 0.186162561f, 0.35271278f,
                0.0916693583f, -0.0107757067f, -0.00357967615f, -0.153742373f } } } },
        { "mono", {
            { 445.5026401,
              { -0.194740653f, 0.131398827f, 0.212156832f, 0.136478066f, -0.274122953f, -0.36590758f,
                0.258621275f, -0.249409556f, -0.428872287f, 0.168036163f, -0.426386178f, -0.302442342f,
                0.0504961014f, -0.0476698279f, 0.023347199f, -0.0257840753f } } } },
    };

    Controls heavy;
    heavy.tremoloDrive = 100.0f;
    heavy.tremoloShape = 75.0f;
    heavy.tremoloStereo = 100.0f;
    heavy.tremoloSync = 1.0f;
    Controls before;
    before.tremoloDrive = 30.0f;
    before.tremoloBalance = -40.0f;
    before.tremoloShape = 40.0f;
    before.tremoloStereo = 25.0f;
    before.tremoloDepth = 90.0f;
    before.tremoloCrossover = 500.0f;
    // Taken over from sample 4800 on, so drive, balance, crossover, gain and speed all start
    // moving in mid-run.
    auto after = before;
    after.tremoloDrive = 80.0f;
    after.tremoloBalance = 60.0f;
    after.tremoloCrossover = 1500.0f;
    after.outputGain = -6.0f;
    after.tremoloSpeed = 6.5f;
    Controls mono;
    mono.tremoloDepth = 100.0f;
    mono.tremoloShape = 100.0f;
    mono.tremoloDrive = 60.0f;

    struct Settings
    {
        Controls first, second;
        bool playing;
    };
    const Settings settings[] { { {}, {}, false }, { heavy, heavy, true }, { before, after, false }, { mono, mono, false } };

    for (size_t n = 0; n < std::size (golden); ++n)
    {
        const auto& g = golden[n];
        const auto& s = settings[n];
        SCOPED_TRACE (g.name);
        const auto channels = (int) g.channels.size();
        const int length = 9600;

        // Both channels are filled even for the mono case, because they draw from one random
        // sequence in turn; filling only one would change its input.
        std::vector<Signal> io (2, Signal ((size_t) length));
        std::uint32_t state = 12345u; // a fixed LCG, so the input is the same with every library
        for (int i = 0; i < length; ++i)
            for (auto& channel : io)
            {
                state = state * 1664525u + 1013904223u;
                // The top 24 bits scaled by 2^-24 give [0, 1), stretched to [-0.9, 0.9); a shifted
                // state of 8388608 gives 0.5 and so a sample of 0.
                channel[(size_t) i] = (float) ((double) (state >> 8) / 16777216.0 * 1.8 - 0.9);
            }
        io[0][1234] = std::numeric_limits<float>::quiet_NaN();

        dsp::Transport transport { 97.0, 3.3, s.playing };
        TremoloChain chain;
        chain.prepare (fs, channels, s.first, transport);
        chain.prepare (fs, channels, s.first, transport);
        for (int start = 0; start < length; start += 300)
        {
            float* ptrs[2] { io[0].data() + start, io[1].data() + start };
            chain.process (ptrs, channels, std::min (300, length - start), start < 4800 ? s.first : s.second, transport);
            // Moves the beat position by one host block, 300 / 48000 * 97 / 60 = 0.0101 beats, so
            // that the synced case that is playing sees a steady transport.
            transport.ppqPosition += 300.0 / fs * transport.bpm / 60.0;
        }

        for (int k = 0; k < channels; ++k)
        {
            const auto& expected = g.channels[(size_t) k];
            // The plain build fuses no multiply-adds on any architecture, so it gives the recorded
            // samples exactly; the wider builds fuse them and round differently by a few ulps.
            const auto tolerance = GetParam() == dsp::InstructionSet::baseline ? 0.0f : 1.0e-6f;
            for (int p = 0; p < 16; ++p)
                EXPECT_NEAR (io[(size_t) k][(size_t) positions[p]], expected.at[p], tolerance) << "channel " << k << " at " << positions[p];
            // The squared RMS times the length is the sum of squares over the whole channel, which
            // catches differences between the sixteen checked positions.
            const auto energy = rms (io[(size_t) k]) * rms (io[(size_t) k]) * length;
            EXPECT_NEAR (energy, expected.energy, expected.energy * 1.0e-6) << "channel " << k;
        }
    }
}
