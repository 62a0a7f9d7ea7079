/*
 * Tests three per-sample smoothers: a linear gain ramp that multiplies or divides audio blocks and
 * buffers, an exponential ramp that moves in equal decibel steps, and a slew limiter with separate
 * rise and fall rates per channel. Each ramp is configured with reset (sampleRate, seconds) and
 * then driven by setTargetValue or startRamp; getNextValue advances it one sample, and isSmoothing
 * reports whether the target is still ahead. Helpers wrap a vector as a one-channel audio block
 * and count the samples a ramp takes, and a table of rates and durations fixes the ramp length as
 * the floor of their product.
 */
#include "dsp/ExponentialRamp.h"
#include "dsp/SlewLimiter.h"
#include "dsp/SmoothedGain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace ramp_tests
{

using juce::tesk::ExponentialRamp;
using juce::tesk::SlewLimiter;
using juce::tesk::SmoothedGain;

namespace
{
    // samples is taken by value, so the caller's vector is untouched; the block points at this
    // copy's data, and process changes it in place before it is returned.
    std::vector<float> processMono (SmoothedGain& gain, std::vector<float> samples)
    {
        float* channels[] = { samples.data() };
        gain.process (juce::dsp::AudioBlock<float> (channels, 1, samples.size()));
        return samples;
    }

    /** Samples a ramp takes until it stops smoothing. */
    template <typename Ramp>
    int countRampSamples (Ramp& ramp)
    {
        int n = 0;

        // The cap of ten million ends the loop if a ramp never stops smoothing, so a failing test
        // reports a count instead of hanging.
        while (ramp.isSmoothing() && n < 10000000)
        {
            ramp.getNextValue();
            ++n;
        }

        return n;
    }

    // Each case pairs a sample rate and a duration with the number of ramp samples they must
    // produce.
    struct RampLengthCase
    {
        double sampleRate;
        double seconds;
        int expectedSamples;
    };

    // The length is the floor of rate x time, never rounded up.
    const RampLengthCase rampLengthCases[] = {
        { 44100.0, 0.05, 2205 },
        { 48000.0, 0.05, 2400 },
        { 44100.0, 0.005, 220 },     // 220.5
        { 44100.0, 0.01, 441 },
        { 96000.0, 0.5, 48000 },
        { 88200.0, 0.0001, 8 },      // 8.82
        { 8000.0, 0.0001, 0 },       // 0.8: every retarget jumps
        { 384000.0, 0.1, 38400 },
    };
}

//==============================================================================
TEST (SmoothedGain, RampsLinearlyOverItsLengthAndThenHoldsTheTarget)
{
    SmoothedGain gain (0.0f);
    // A rate of 4 Hz times 1 second gives 4 steps of 0.25 from 0 to 1.
    gain.reset (4.0, 1.0); // four samples
    gain.setTargetValue (1.0f);

    // The gain steps before it multiplies each sample, so the first output is already 0.25 rather
    // than 0.
    const auto out = processMono (gain, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f });
    const std::vector<float> expected { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f };

    EXPECT_EQ (out, expected);
    EXPECT_FALSE (gain.isSmoothing());
}

TEST (SmoothedGain, RampLengthIsTheFloorOfRateTimesSeconds)
{
    for (const auto& c : rampLengthCases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.seconds << " s");

        SmoothedGain gain (0.0f);
        gain.reset (c.sampleRate, c.seconds);
        gain.setTargetValue (2.0f);

        EXPECT_EQ (countRampSamples (gain), c.expectedSamples);
        // Once the counted steps are used up, the next value is the target itself.
        EXPECT_NEAR (gain.getNextValue(), 2.0f, 1.0e-6f);
    }
}

TEST (SmoothedGain, AZeroLengthMakesARetargetAJump)
{
    SmoothedGain gain (1.0f);
    // No reset has been called, so the ramp length is zero and the target takes effect at once:
    // every input is halved.
    gain.setTargetValue (0.5f);

    EXPECT_FALSE (gain.isSmoothing());
    EXPECT_EQ (processMono (gain, { 1.0f, -2.0f, 0.3f }), (std::vector<float> { 0.5f, -1.0f, 0.15f }));
}

TEST (SmoothedGain, RetargetingToTheSameValueNeitherRestartsNorLengthensTheRamp)
{
    SmoothedGain gain (0.0f);
    // Ten steps of 0.1. After the four calls below the value is 0.4; setting the same target again
    // leaves the ramp as it is, so the next value is 0.5 and five steps (0.6 to 1.0) remain.
    gain.reset (10.0, 1.0);
    gain.setTargetValue (1.0f);

    for (int i = 0; i < 4; ++i)
        gain.getNextValue();

    gain.setTargetValue (1.0f);

    EXPECT_NEAR (gain.getNextValue(), 0.5f, 1.0e-6f);
    EXPECT_EQ (countRampSamples (gain), 5);
}

TEST (SmoothedGain, ANewTargetMidRampStartsFromTheValueReached)
{
    SmoothedGain gain (0.0f);
    gain.reset (4.0, 1.0);
    gain.setTargetValue (1.0f);
    gain.getNextValue();
    // Two steps of 0.25 have been taken, and the new ramp to 0 spreads the remaining 0.5 over four
    // steps of 0.125.
    gain.getNextValue(); // 0.5

    gain.setTargetValue (0.0f);

    EXPECT_EQ (processMono (gain, { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f }),
               (std::vector<float> { 0.375f, 0.25f, 0.125f, 0.0f, 0.0f }));
}

TEST (SmoothedGain, AllChannelsOfABlockShareOneRampStepPerSample)
{
    SmoothedGain gain (0.0f);
    gain.reset (4.0, 1.0);
    gain.setTargetValue (1.0f);

    std::vector<float> left (6, 1.0f), right (6, 2.0f), third (6, -1.0f);
    float* channels[] = { left.data(), right.data(), third.data() };
    // The gain advances once per sample index and multiplies every channel by the same value, so
    // right is twice the ramp and third is its negation; EXPECT_FLOAT_EQ allows for rounding in
    // those products.
    gain.process (juce::dsp::AudioBlock<float> (channels, 3, 6));

    const std::vector<float> ramp { 0.25f, 0.5f, 0.75f, 1.0f, 1.0f, 1.0f };

    for (size_t i = 0; i < 6; ++i)
    {
        EXPECT_FLOAT_EQ (left[i], ramp[i]);
        EXPECT_FLOAT_EQ (right[i], 2.0f * ramp[i]);
        EXPECT_FLOAT_EQ (third[i], -ramp[i]);
    }
}

TEST (SmoothedGain, DivideModeDividesBySteadyAndRampingValues)
{
    SmoothedGain gain (2.0f);
    // In divide mode process divides by the gain, so with a steady 2 the inputs 1 and 3 become 0.5
    // and 1.5.
    gain.setDivide (true);

    EXPECT_EQ (processMono (gain, { 1.0f, 3.0f }), (std::vector<float> { 0.5f, 1.5f }));

    // reset ends no ramp here, because none is running, and the value stays at 2; the two steps to
    // 4 then give divisors 3 and 4, so 12 becomes 4 and then 3, and 24 becomes 8 and then 6.
    gain.reset (2.0, 1.0);
    gain.setTargetValue (4.0f); // 3, 4, 4

    std::vector<float> left (3, 12.0f), right (3, 24.0f);
    float* channels[] = { left.data(), right.data() };
    gain.process (juce::dsp::AudioBlock<float> (channels, 2, 3));

    EXPECT_EQ (left, (std::vector<float> { 4.0f, 3.0f, 3.0f }));
    EXPECT_EQ (right, (std::vector<float> { 8.0f, 6.0f, 6.0f }));

    auto mono = processMono (gain, { 8.0f });
    // The ramp has finished, so 8 is divided by a steady 4.
    EXPECT_EQ (mono[0], 2.0f);
}

TEST (SmoothedGain, BufferGainLeavesUnityAloneClearsAtZeroAndWritesWhileRamping)
{
    juce::AudioBuffer<float> buffer (2, 8);

    // A steady gain of 1 leaves a cleared buffer flagged as clear.
    buffer.clear();
    SmoothedGain unity (1.0f);
    // A steady gain of 1 leaves the samples alone, and the cleared flag survives.
    unity.applyGain (buffer, 8);
    EXPECT_TRUE (buffer.hasBeenCleared());

    // A steady gain of 0 clears the samples it covers.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            buffer.setSample (ch, i, 1.0f);

    SmoothedGain silence (0.0f);
    // Only the first six samples of each channel are covered, so sample 6 keeps its 1.0.
    silence.applyGain (buffer, 6);
    EXPECT_EQ (buffer.getSample (0, 5), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 0), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 6), 1.0f);

    // A running ramp writes the buffer and takes away its clear flag.
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        juce::AudioBuffer<float> flagged (channels, 4);
        flagged.clear();
        SmoothedGain ramp (1.0f);
        // Two steps from 1 to 2 finish within the four samples, so the ramp stops by the end of
        // the call.
        ramp.reset (2.0, 1.0);
        ramp.setTargetValue (2.0f);
        ramp.applyGain (flagged, 4);
        EXPECT_FALSE (flagged.hasBeenCleared());
        EXPECT_FALSE (ramp.isSmoothing());
    }

    juce::AudioBuffer<float> ones (2, 4);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4; ++i)
            ones.setSample (ch, i, 1.0f);

    SmoothedGain ramp (0.0f);
    ramp.reset (2.0, 1.0);
    ramp.setTargetValue (1.0f);
    // Two steps from 0 to 1 over three covered samples give 0.5, 1, 1; sample 3 lies beyond the
    // count.
    ramp.applyGain (ones, 3);

    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (ones.getSample (ch, 0), 0.5f);
        EXPECT_EQ (ones.getSample (ch, 1), 1.0f);
        EXPECT_EQ (ones.getSample (ch, 2), 1.0f);
        EXPECT_EQ (ones.getSample (ch, 3), 1.0f);
    }
}

TEST (SmoothedGain, ResetEndsARunningRampAtItsTarget)
{
    SmoothedGain gain (0.0f);
    // A hundred steps of 0.01; after one step the value stands at 0.01.
    gain.reset (100.0, 1.0);
    gain.setTargetValue (1.0f);
    gain.getNextValue();

    // reset jumps a running ramp straight to its target of 1, and the next ramp toward 0 then
    // starts one step down at 0.99.
    gain.reset (100.0, 1.0);

    EXPECT_FALSE (gain.isSmoothing());
    EXPECT_EQ (gain.getNextValue(), 1.0f);

    // The next ramp starts from the target, not from where the interrupted ramp stood.
    gain.setTargetValue (0.0f);
    EXPECT_NEAR (gain.getNextValue(), 0.99f, 1.0e-6f);
}

//==============================================================================
TEST (ExponentialRamp, RisesLinearlyInDecibelsFromMinus80AndLandsOnTheTarget)
{
    struct Case { double sampleRate; double seconds; int expectedSamples; };

    // The sample counts are floors as well: 44100 x 0.005 = 220.5 gives 220, and 8000 x 0.0125
    // gives exactly 100.
    for (const auto& c : { Case { 44100.0, 0.005, 220 }, Case { 48000.0, 0.005, 240 },
                           Case { 44100.0, 0.05, 2205 }, Case { 96000.0, 0.01, 960 },
                           Case { 8000.0, 0.0125, 100 }, Case { 384000.0, 0.05, 19200 } })
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, " << c.seconds << " s");

        ExponentialRamp ramp;
        ramp.reset (c.sampleRate, c.seconds);
        ramp.setTargetValue (1.0f);

        std::vector<float> values;

        while (ramp.isSmoothing())
            values.push_back (ramp.getNextValue());

        ASSERT_EQ (static_cast<int> (values.size()), c.expectedSamples);

        // Constant gain in dB per sample: 80 dB over the whole ramp.
        const auto dbPerSample = 80.0 / c.expectedSamples;
        // The ramp starts 80 dB below the target, at 0.0001 of it, and the first output is already
        // one step up; with 220 samples each step is 80 / 220, about 0.364 dB.
        EXPECT_NEAR (20.0 * std::log10 (values.front()), -80.0 + dbPerSample, 0.01);

        // Every ratio of consecutive outputs must be the same step, to within a thousandth of a
        // decibel.
        for (size_t i = 1; i < values.size(); ++i)
            ASSERT_NEAR (20.0 * std::log10 (values[i] / values[i - 1]), dbPerSample, 1.0e-3) << "sample " << i;

        // Halfway it passes -40 dB; the last sample is the target, up to the rounding that
        // the single-precision recurrence gathers over long ramps.
        EXPECT_NEAR (values[values.size() / 2 - 1], 0.01f, 0.0002f);
        EXPECT_NEAR (values.back(), 1.0f, c.expectedSamples <= 240 ? 2.0e-6f : 1.0e-4f);
        // After the ramp the output holds exactly at the target.
        EXPECT_EQ (ramp.getNextValue(), 1.0f);
        EXPECT_EQ (ramp.getNextValue(), 1.0f);
    }
}

TEST (ExponentialRamp, AFallHoldsNearTheStartForHalfTheRampThenDropsSteeply)
{
    ExponentialRamp ramp;
    ramp.reset (48000.0, 0.05); // 2400 samples
    // 48000 x 0.05 gives 2400 samples, falling from 1 to 0.
    ramp.startRamp (1.0f, 0.0f);

    std::vector<float> values;

    while (ramp.isSmoothing())
        values.push_back (ramp.getNextValue());

    ASSERT_EQ (values.size(), 2400u);
    // The values fall strictly, as the loop below checks, so every value in the first half stays
    // above 0.98999; the drop to below 0.9 comes only after sample 1900.
    EXPECT_GT (values[1199], 0.98999f);
    EXPECT_LT (values[1900], 0.9f);
    EXPECT_NEAR (values.back(), 0.0f, 1.0e-4f);

    for (size_t i = 1; i < values.size(); ++i)
        ASSERT_LT (values[i], values[i - 1]);

    EXPECT_EQ (ramp.getNextValue(), 0.0f);
}

TEST (ExponentialRamp, StartRampRestartsEvenWhenTheTargetIsUnchanged)
{
    ExponentialRamp ramp;
    // 1000 x 0.01 gives 10 samples.
    ramp.reset (1000.0, 0.01); // 10 samples
    ramp.startRamp (1.0f, 0.0f);
    // Runs the first fall to its end so the ramp already holds 0.
    countRampSamples (ramp);

    // Setting the target it already holds does not start a ramp, whereas startRamp starts again
    // from 1 and takes the full ten samples.
    ramp.setTargetValue (0.0f);
    EXPECT_FALSE (ramp.isSmoothing());

    ramp.startRamp (1.0f, 0.0f);
    EXPECT_EQ (countRampSamples (ramp), 10);
}

TEST (ExponentialRamp, ALengthBelowOneSampleJumps)
{
    ExponentialRamp ramp;
    // 44100 x 0.00001 is 0.441, whose floor is zero, so every start or retarget jumps straight to
    // its target.
    ramp.reset (44100.0, 0.00001);
    ramp.startRamp (1.0f, 0.0f);

    EXPECT_FALSE (ramp.isSmoothing());
    EXPECT_EQ (ramp.getNextValue(), 0.0f);

    ramp.setTargetValue (0.7f);
    EXPECT_EQ (ramp.getNextValue(), 0.7f);
}

TEST (ExponentialRamp, RetargetingMidRampStartsFromTheValueReached)
{
    ExponentialRamp ramp;
    // 100 samples at 1000 Hz x 0.1 s.
    ramp.reset (1000.0, 0.1);
    ramp.startRamp (0.0f, 1.0f);

    float reached = 0.0f;
    for (int i = 0; i < 70; ++i)
        reached = ramp.getNextValue();

    ramp.setTargetValue (0.0f);
    const auto first = ramp.getNextValue();

    // One step into a fall: still within a hair of where the rise stopped.
    EXPECT_NEAR (first, reached, 0.001f);
    // The fall takes a full 100 samples of its own: the one already taken plus the 99 counted
    // here.
    EXPECT_EQ (countRampSamples (ramp), 99);
    EXPECT_EQ (ramp.getNextValue(), 0.0f);
}

//==============================================================================
TEST (SlewLimiter, PassesTheFirstSampleThenLimitsRiseAndFallSeparately)
{
    struct Case { float rise; float fall; std::vector<float> inputs; std::vector<float> expected; };

    // At 10 Hz a rate of 1 per second is a step of 0.1 per sample.
    const Case cases[] = {
        { 1.0f, 1.0f, { 1.0f, 1.0f, 1.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f, 0.9f, 0.8f } },
        { 1.0f, 3.0f, { 0.0f, 1.0f, 1.0f, 0.05f, 0.0f, 0.0f }, { 0.0f, 0.1f, 0.2f, 0.05f, 0.0f, 0.0f } },
        { 2.0f, 1.0f, { -1.0f, 1.0f, 1.0f, -1.0f }, { -1.0f, -0.8f, -0.6f, -0.7f } },
        { 1.0f, 1.0f, { 0.5f, 0.55f, 0.45f }, { 0.5f, 0.55f, 0.45f } },
    };

    for (const auto& c : cases)
    {
        // At 10 Hz a rate of 1 per second becomes a step of 0.1. Case one passes 1 and then falls
        // 0.1 per sample; case two rises 0.1 but falls up to 0.3, so 0.2 reaches 0.05 at once;
        // case three rises 0.2 from -1 and falls 0.1; in case four every change is within the step
        // and passes unchanged.
        SlewLimiter slew;
        slew.prepare (10.0, 2);
        slew.setRates (c.rise, c.fall);
        // Despite the reset to 0, the first input still passes straight through, so case one
        // starts at 1.0 rather than 0.1.
        slew.reset (0.0f);

        for (size_t i = 0; i < c.inputs.size(); ++i)
        {
            EXPECT_NEAR (slew.processSample (1, c.inputs[i]), c.expected[i], 1.0e-6f)
                << "rise " << c.rise << ", fall " << c.fall << ", sample " << i;
        }
    }
}

TEST (SlewLimiter, KeepsChannelsApartAndStepsFollowTheSampleRate)
{
    SlewLimiter slew;
    // Rates set before prepare still take effect, because prepare turns them into steps of rate
    // over sample rate: 100 / 1000 gives 0.1.
    slew.setRates (100.0f, 100.0f);
    slew.prepare (1000.0, 2); // steps of 0.1

    slew.processSample (0, 0.0f);
    slew.processSample (1, 5.0f);

    // Each channel keeps its own last value: channel 0 rises from 0 to 0.1, while channel 1 falls
    // from 5 to 4.9.
    EXPECT_NEAR (slew.processSample (0, 1.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (slew.processSample (1, 0.0f), 4.9f, 1.0e-6f);

    // Preparing again at 4000 Hz gives steps of 100 / 4000 = 0.025 and clears the channel state,
    // so 3.0 passes as a first sample.
    slew.prepare (4000.0, 2); // steps of 0.025, and a fresh start
    EXPECT_EQ (slew.processSample (0, 3.0f), 3.0f);
    EXPECT_NEAR (slew.processSample (0, 4.0f), 3.025f, 1.0e-6f);
}

} // namespace ramp_tests
