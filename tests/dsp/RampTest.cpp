/*
 * Pins the linear ramp's length, its exact landing on the target and its restart when the target
 * moves in mid-ramp.
 */
#include "dsp/LinearRamp.h"
#include "DspTestSupport.h"

using quorvane::dsp::LinearRamp;

TEST (LinearRamp, LengthIsFloorOfSecondsTimesRate)
{
    struct Case { double fs, seconds; int length; };
    for (const auto c : { Case { 48000.0, 0.02, 960 }, Case { 48000.0, 0.03, 1440 }, Case { 44100.0, 0.03, 1323 },
                          Case { 44100.0, 0.02, 882 }, Case { 22050.0, 0.03, 661 } })
    {
        // The last case shows the rounding: 22050 x 0.03 is 661.5, which must give 661 steps, not
        // 662.
        LinearRamp r;
        r.reset (c.fs, c.seconds);
        r.setTarget (1.0f);
        int steps = 0;
        while (r.isRamping())
        {
            r.next();
            ++steps;
        }
        EXPECT_EQ (steps, c.length) << c.fs << " " << c.seconds;
        EXPECT_EQ (r.getCurrent(), 1.0f);
    }
}

TEST (LinearRamp, NewTargetMidRampRestartsFromThePresentValue)
{
    LinearRamp r;
    r.reset (48000.0, 0.03);
    r.jumpTo (0.0f);
    r.setTarget (0.8f);
    // 720 of 1440 steps is half of the way to 0.8.
    for (int i = 0; i < 720; ++i)
        r.next();
    const auto halfway = r.getCurrent();
    EXPECT_NEAR (halfway, 0.4f, 1e-5f);

    // The new ramp gets the full 1440 steps, not the 720 that were left.
    r.setTarget (0.2f);
    EXPECT_EQ (r.getCountdown(), 1440);
    EXPECT_NEAR (r.next(), halfway + (0.2f - halfway) / 1440.0f, 1e-6f);
    // One next and a skip of 1438 leave a single step, so the value is still 1/1440 of the
    // distance away from 0.2; the last step must land on it exactly.
    EXPECT_NEAR (r.skip (1438), 0.2f + (halfway - 0.2f) / 1440.0f, 1e-5f);
    EXPECT_EQ (r.next(), 0.2f);
    EXPECT_EQ (r.next(), 0.2f);
}

TEST (LinearRamp, SkipAndTheNearlyEqualRule)
{
    LinearRamp r;
    r.reset (1000.0, 0.01); // 10 samples
    r.setTarget (1.0f);
    EXPECT_FLOAT_EQ (r.skip (4), 0.4f);
    EXPECT_EQ (r.skip (6), 1.0f);
    EXPECT_FALSE (r.isRamping());

    r.setTarget (1.0f + 1e-8f); // within float epsilon: ignored
    EXPECT_FALSE (r.isRamping());

    LinearRamp zero; // length 0: jumps at once
    zero.setTarget (0.5f);
    EXPECT_EQ (zero.getCurrent(), 0.5f);
}
