#include "processor/LoopSnap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace loop_snap_test
{

namespace
{
    /** Runs one channel through the stage in blocks of the given size. */
    std::vector<float> run (LoopSnap& snap, const std::vector<float>& in, int blockSize = 512)
    {
        std::vector<float> out (in);
        for (size_t done = 0; done < out.size(); done += (size_t) blockSize)
        {
            float* data = out.data() + done;
            const auto n = std::min<size_t> ((size_t) blockSize, out.size() - done);
            snap.process (juce::dsp::AudioBlock<float> (&data, 1, n));
        }
        return out;
    }

    LoopSnap makeSnap (double sampleRate, float depthMs)
    {
        LoopSnap snap;
        snap.setDepth (depthMs);
        snap.prepare (sampleRate);
        return snap;
    }

    /** First samples of the dips of a constant input: where it falls below 1 after being 1. */
    std::vector<int> dipStarts (const std::vector<float>& out)
    {
        std::vector<int> starts;
        for (size_t i = 2; i < out.size(); ++i)
            if (out[i] < 1.0f && out[i - 1] == 1.0f)
                starts.push_back ((int) i);
        return starts;
    }
}

TEST (LoopSnap, AtDepthZeroPassesTheInputUntouchedAndUndelayed)
{
    auto snap = makeSnap (48000.0, 0.0f);
    std::vector<float> in (120000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.001 * (double) i * (double) i);

    EXPECT_EQ (run (snap, in), in);
}

TEST (LoopSnap, BetweenDipsDelaysByExactlyOneSample)
{
    auto snap = makeSnap (48000.0, 1.0f);
    std::vector<float> in (40000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) std::sin (0.37 * (double) i);

    const auto out = run (snap, in, 333);
    EXPECT_EQ (out[0], 0.0f);
    for (size_t i = 1; i < in.size(); ++i)
        ASSERT_EQ (out[i], in[i - 1]) << i;
}

namespace
{
    struct PeriodCase
    {
        double sampleRate;
        int blockSize;
        int period;
    };

    class LoopSnapPeriod : public ::testing::TestWithParam<PeriodCase> {};
}

TEST_P (LoopSnapPeriod, DipsEveryPeriodStartingOnePeriodAfterReset)
{
    const auto p = GetParam();
    auto snap = makeSnap (p.sampleRate, 1.0f);
    EXPECT_EQ (snap.getPeriod(), p.period);

    const std::vector<float> ones ((size_t) (3 * p.period + p.period / 2), 1.0f);
    EXPECT_EQ (dipStarts (run (snap, ones, p.blockSize)), (std::vector<int> { p.period, 2 * p.period, 3 * p.period }));

    // A reset part-way through a period starts the count again.
    run (snap, std::vector<float> ((size_t) (p.period / 3), 1.0f), p.blockSize);
    snap.reset();
    EXPECT_EQ (dipStarts (run (snap, ones, p.blockSize)), (std::vector<int> { p.period, 2 * p.period, 3 * p.period }));
}

// 1.2 s, rounded to whole samples.
INSTANTIATE_TEST_SUITE_P (RatesAndBlocks, LoopSnapPeriod,
                          ::testing::Values (PeriodCase { 48000.0, 512, 57600 }, PeriodCase { 48000.0, 113, 57600 },
                                             PeriodCase { 44100.0, 4096, 52920 }, PeriodCase { 22050.0, 1, 26460 },
                                             PeriodCase { 88200.0, 1000, 105840 }));

namespace
{
    class LoopSnapDepth : public ::testing::TestWithParam<float> {};
}

// The dip is a bump e(t) (in ms per unit of depth) times the depth: the signal is read
// 1 + e x fs / 1000 samples late and scaled by 1 - 4 e, limited to 0 .. 1. A constant input
// shows the gain; a ramp input shows the delay, which must match the gain at every sample.
TEST_P (LoopSnapDepth, DipsTheLevelByFourTimesTheExtraDelayInMilliseconds)
{
    const float depth = GetParam();
    constexpr double sampleRate = 48000.0;
    constexpr int period = 57600;
    constexpr float slope = 1.0f / 65536.0f; // exact ramp values

    auto constantSnap = makeSnap (sampleRate, depth);
    auto rampSnap = makeSnap (sampleRate, depth);

    const int length = period + 3000;
    std::vector<float> ramp ((size_t) length);
    for (int i = 0; i < length; ++i)
        ramp[(size_t) i] = (float) i * slope;

    const auto gain = run (constantSnap, std::vector<float> ((size_t) length, 1.0f));
    const auto delayed = run (rampSnap, ramp);

    float deepest = 1.0f;
    float longestExtraDelay = 0.0f;
    for (int i = period; i < length; ++i)
    {
        const float g = gain[(size_t) i];
        ASSERT_GE (g, 0.0f);
        ASSERT_LE (g, 1.0f);
        deepest = std::min (deepest, g);

        if (g > 0.05f)
        {
            const float extra = (float) i - 1.0f - delayed[(size_t) i] / (g * slope);
            const float expectedExtra = (1.0f - g) / 4.0f * (float) sampleRate * 0.001f;
            ASSERT_NEAR (extra, expectedExtra, 0.02f) << "sample " << i;
            longestExtraDelay = std::max (longestExtraDelay, extra);
        }
    }

    // The bump of a one-sample pulse through 10 ms attack and release and a 50 per second
    // slew limit peaks near 0.2017 at 48 kHz (from an independent model of the chain).
    const float peakMs = 0.2017f * depth;
    EXPECT_NEAR (deepest, std::max (0.0f, 1.0f - 4.0f * peakMs), 0.01f);
    if (1.0f - 4.0f * peakMs > 0.05f)
    {
        EXPECT_NEAR (longestExtraDelay, peakMs * 48.0f, 0.1f);
    }

    // Back to the one-sample delay at full level after the bump.
    EXPECT_EQ (gain.back(), 1.0f);
    EXPECT_EQ (delayed.back(), ramp[ramp.size() - 2]);
}

INSTANTIATE_TEST_SUITE_P (Depths, LoopSnapDepth, ::testing::Values (0.1f, 0.25f, 0.5f, 1.0f, 2.5f, 5.0f));

TEST (LoopSnap, StereoChannelsDipTogetherAndExtraChannelsAreLeftAlone)
{
    auto snap = makeSnap (48000.0, 2.0f);
    juce::AudioBuffer<float> buffer (3, 1000);
    int dipped = 0;

    for (int done = 0; done < 60000; done += 1000)
    {
        for (int c = 0; c < 3; ++c)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (c), 1.0f + (float) c, 1000);
        snap.process (juce::dsp::AudioBlock<float> (buffer));

        for (int s = 0; s < 1000; ++s)
        {
            if (done + s == 0)
                continue;
            EXPECT_FLOAT_EQ (buffer.getSample (1, s), 2.0f * buffer.getSample (0, s));
            EXPECT_EQ (buffer.getSample (2, s), 3.0f);
            dipped += buffer.getSample (0, s) < 1.0f ? 1 : 0;
        }
    }
    EXPECT_GT (dipped, 100);
}

// The stage skips its envelope while the envelope is at rest between dips and then delays
// whole runs at once; a plain sample-by-sample model of the stage (its own envelope set up
// the same way) must give the same bits over several periods, for odd block sizes, stereo
// noise and a stretch of infinities and NaNs, which the interpolation carries along.
TEST (LoopSnap, MatchesASampleBySampleModelBitForBit)
{
    constexpr double sampleRate = 22050.0;
    constexpr float depth = 1.5f;
    const int period = juce::roundToInt (sampleRate * 1.2);
    const int length = 3 * period + 777;

    juce::tesk::EnvelopeFollower envelope;
    envelope.setAttackTime (10.0f);
    envelope.setReleaseTime (10.0f);
    envelope.setScaleMode (juce::tesk::EnvelopeFollower::linear);
    envelope.setSmoothingMode (juce::tesk::EnvelopeFollower::slewLimiter);
    envelope.setSlewRates (50.0f, 50.0f);
    envelope.prepare (sampleRate);

    juce::Random random (5);
    std::vector<float> input[2];
    for (auto& channel : input)
        for (int i = 0; i < length; ++i)
            channel.push_back (random.nextFloat() * 2.0f - 1.0f);
    input[0][40000] = std::numeric_limits<float>::infinity();
    input[1][40001] = std::numeric_limits<float>::quiet_NaN();

    // The model.
    const int ringLength = juce::roundToInt (sampleRate);
    std::vector<float> ring[2] { std::vector<float> ((size_t) ringLength), std::vector<float> ((size_t) ringLength) };
    std::vector<float> expected[2] { input[0], input[1] };
    int writeIndex = 0, counter = 0;

    for (int i = 0; i < length; ++i)
    {
        float pulse = 0.0f;
        if (counter == period)
        {
            counter = 0;
            pulse = 1.0f;
        }

        const float e = envelope.processSample (pulse) * depth;
        float p = (float) writeIndex - (float) sampleRate * e * 0.001f + (float) ringLength;
        while (p >= (float) ringLength)
            p -= (float) ringLength;
        const int i0 = (int) std::floor (p);
        const float q = p - (float) i0;
        const int iA = (ringLength + i0 - 1) % ringLength;
        const float g = juce::jlimit (0.0f, 1.0f, 1.0f - 4.0f * e);

        for (int j = 0; j < 2; ++j)
        {
            const float a = ring[j][(size_t) iA], b = ring[j][(size_t) i0];
            ring[j][(size_t) writeIndex] = input[j][(size_t) i];
            expected[j][(size_t) i] = ((1.0f - q) * a + q * b) * g;
        }

        writeIndex = (writeIndex + 1) % ringLength;
        ++counter;
    }

    for (const int blockSize : { 1, 61, 512, 4099 })
    {
        auto snap = makeSnap (sampleRate, depth);
        juce::AudioBuffer<float> buffer (2, length);
        for (int j = 0; j < 2; ++j)
            buffer.copyFrom (j, 0, input[j].data(), length);

        for (int done = 0; done < length; done += blockSize)
            snap.process (juce::dsp::AudioBlock<float> (buffer).getSubBlock ((size_t) done,
                                                                              (size_t) std::min (blockSize, length - done)));

        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < length; ++i)
                ASSERT_EQ (0, std::memcmp (buffer.getReadPointer (j) + i, expected[j].data() + i, sizeof (float)))
                    << "block " << blockSize << " channel " << j << " sample " << i;
    }
}

} // namespace loop_snap_test
