/*
 * Checks the output stage, which doubles both input channels and then weighs their mid and side by
 * two gains, in one of three modes: stereo, mono (mid only) and fake stereo (right channel delayed
 * by 5 ms). Each test builds a stage through makeStage, so its gains and mode hold from the first
 * sample. Gains or a mode set after prepare move instead: gains ramp linearly and a mode change
 * crossfades, each over 50 ms. With one output channel the stage only doubles.
 */
#include "processor/OutputStage.h"

#include <gtest/gtest.h>

namespace output_stage_test
{

namespace
{
    /** Gains set before prepare are in force from the first sample. */
    OutputStage makeStage (double sampleRate, float mid, float side, int mode)
    {
        OutputStage stage;
        stage.setMidGain (mid);
        stage.setSideGain (side);
        stage.setMode (mode);
        stage.prepare (sampleRate);
        return stage;
    }

    struct MixCase
    {
        float mid, side;
        int mode;
        // Worked from the doubled input 0.6 and -0.2: mid 0.2 and side 0.4, so left = 0.2 mid +
        // 0.4 side and right = 0.2 mid - 0.4 side.
        float left, right;  // output for an input of 0.3 (left) and -0.1 (right)
    };

    class OutputMix : public ::testing::TestWithParam<MixCase> {};
}

TEST_P (OutputMix, DoublesThenWeighsMidAndSide)
{
    const auto p = GetParam();
    auto stage = makeStage (48000.0, p.mid, p.side, p.mode);

    // 64 samples stay below the 240-sample fake-stereo delay at 48 kHz, so no delayed sample
    // reaches the right channel within the buffer.
    juce::AudioBuffer<float> buffer (2, 64);
    for (int s = 0; s < 64; ++s)
        buffer.setSample (0, s, 0.3f), buffer.setSample (1, s, -0.1f);

    // The second argument is the number of output channels; with 2 the mid and side mix applies.
    stage.process (buffer, 2);

    // Fake stereo delays the right channel, so only its first samples (still zero) and the
    // left channel are compared there.
    for (int s = 0; s < 64; ++s)
    {
        EXPECT_NEAR (buffer.getSample (0, s), p.left, 1.0e-6f) << s;
        EXPECT_NEAR (buffer.getSample (1, s), p.right, 1.0e-6f) << s;
    }
}

// For example, mid 0.5 and side 2 in stereo give 0.1 + 0.8 = 0.9 and 0.1 - 0.8 = -0.7, while mono
// keeps only the weighted mid, 0.1, on both sides.
INSTANTIATE_TEST_SUITE_P (GainsAndModes, OutputMix,
                          ::testing::Values (MixCase { 1.0f, 1.0f, OutputStage::stereo, 0.6f, -0.2f },
                                             MixCase { 1.0f, 0.0f, OutputStage::stereo, 0.2f, 0.2f },
                                             MixCase { 0.0f, 1.0f, OutputStage::stereo, 0.4f, -0.4f },
                                             MixCase { 0.5f, 2.0f, OutputStage::stereo, 0.9f, -0.7f },
                                             MixCase { 0.0f, 0.0f, OutputStage::stereo, 0.0f, 0.0f },
                                             MixCase { 1.0f, 1.0f, OutputStage::mono, 0.2f, 0.2f },
                                             MixCase { 0.5f, 2.0f, OutputStage::mono, 0.1f, 0.1f },
                                             MixCase { 1.0f, 1.0f, OutputStage::fakeStereo, 0.6f, 0.0f }));

namespace
{
    struct FakeStereoCase
    {
        double sampleRate;
        int delay;
    };

    class FakeStereo : public ::testing::TestWithParam<FakeStereoCase> {};
}

TEST_P (FakeStereo, DelaysTheRightChannelByFiveMilliseconds)
{
    const auto p = GetParam();
    auto stage = makeStage (p.sampleRate, 1.0f, 1.0f, OutputStage::fakeStereo);
    // The delay is 5 ms rounded to whole samples, so 48000 x 0.005 = 240.
    EXPECT_EQ (stage.getDelaySamples(), p.delay);

    // Impulses on both channels at different times, in odd-sized blocks.
    const int length = 3 * p.delay + 500;
    std::vector<float> left ((size_t) length), right ((size_t) length);
    // Blocks of 97 samples do not divide the delay, so the delayed impulse crosses a block
    // boundary inside the stage's ring.
    juce::AudioBuffer<float> buffer (2, 97);
    for (int done = 0; done < length; done += 97)
    {
        const int n = std::min (97, length - done);
        // The last block is shorter; avoidReallocating keeps the buffer's memory while it shrinks.
        buffer.setSize (2, n, false, false, true);
        buffer.clear();
        for (int s = 0; s < n; ++s)
        {
            if (done + s == 10)  buffer.setSample (0, s, 1.0f);
            if (done + s == 100) buffer.setSample (1, s, 1.0f);
        }
        stage.process (buffer, 2);
        std::copy (buffer.getReadPointer (0), buffer.getReadPointer (0) + n, left.begin() + done);
        std::copy (buffer.getReadPointer (1), buffer.getReadPointer (1) + n, right.begin() + done);
    }

    for (int i = 0; i < length; ++i)
    {
        EXPECT_EQ (left[(size_t) i], i == 10 ? 2.0f : 0.0f) << i;
        // Only the right input's impulse appears on the right, doubled and one delay late; the
        // left impulse at 10 never leaks across.
        EXPECT_EQ (right[(size_t) i], i == 100 + p.delay ? 2.0f : 0.0f) << i;
    }
}

// 220.5 samples at 44.1 kHz round half to even.
INSTANTIATE_TEST_SUITE_P (SampleRates, FakeStereo,
                          ::testing::Values (FakeStereoCase { 44100.0, 220 }, FakeStereoCase { 48000.0, 240 },
                                             FakeStereoCase { 96000.0, 480 }, FakeStereoCase { 22050.0, 110 }));

TEST (OutputStage, WithOneOutputChannelOnlyDoubles)
{
    auto stage = makeStage (48000.0, 0.0f, 0.0f, OutputStage::mono);
    juce::AudioBuffer<float> buffer (2, 32);
    for (int s = 0; s < 32; ++s)
        buffer.setSample (0, s, 0.25f), buffer.setSample (1, s, -0.5f);

    // Even with both gains at 0 and mono mode, one output channel leaves each channel only
    // doubled: 0.25 becomes 0.5 and -0.5 becomes -1.0.
    stage.process (buffer, 1);

    for (int s = 0; s < 32; ++s)
    {
        EXPECT_EQ (buffer.getSample (0, s), 0.5f);
        EXPECT_EQ (buffer.getSample (1, s), -1.0f);
    }
}

TEST (OutputStage, MidAndSideGainsMoveLinearlyOverFiftyMilliseconds)
{
    auto stage = makeStage (48000.0, 0.0f, 0.0f, OutputStage::stereo);
    stage.setMidGain (1.0f);
    stage.setSideGain (0.5f);

    // 2400 samples are 50 ms at 48 kHz.
    constexpr int ramp = 2400;
    juce::AudioBuffer<float> buffer (2, ramp + 100);
    for (int s = 0; s < buffer.getNumSamples(); ++s)
        buffer.setSample (0, s, 0.5f), buffer.setSample (1, s, 0.0f); // mid 0.25, side 0.25

    stage.process (buffer, 2);

    for (int s = 0; s < buffer.getNumSamples(); ++s)
    {
        // The ramp is already one step along at the first sample. At s = 1199, t = 0.5, so mid is
        // 0.25, side 0.0625, and left 0.3125.
        const float t = std::min (1.0f, (float) (s + 1) / ramp);
        const float mid = 2.0f * 0.25f * t, side = 2.0f * 0.25f * 0.5f * t;
        ASSERT_NEAR (buffer.getSample (0, s), mid + side, 1.0e-4f) << s;
        ASSERT_NEAR (buffer.getSample (1, s), mid - side, 1.0e-4f) << s;
    }
}

TEST (OutputStageModes, AModeChangeCrossfadesOver50MillisecondsFromTheRecentSignal)
{
    // A constant input of 0.3 (left) and -0.1 (right), doubled to 0.6 and -0.2. Stereo to mono
    // passes the half-way mix after 25 ms; stereo to fake stereo keeps the right channel at
    // -0.2 throughout, since the ring already holds the recent right channel; a change back
    // half-way fades from where the fade stood, the weights summing to one throughout.
    struct Case { int from, to, back; float leftMiddle, rightMiddle, leftEnd, rightEnd; };
    const Case cases[] = {
        { OutputStage::stereo, OutputStage::mono, -1, 0.4f, 0.0f, 0.2f, 0.2f },
        { OutputStage::mono, OutputStage::stereo, -1, 0.4f, 0.0f, 0.6f, -0.2f },
        { OutputStage::stereo, OutputStage::fakeStereo, -1, 0.6f, -0.2f, 0.6f, -0.2f },
        { OutputStage::fakeStereo, OutputStage::mono, -1, 0.4f, 0.0f, 0.2f, 0.2f },
        { OutputStage::stereo, OutputStage::mono, OutputStage::stereo, 0.4f, 0.0f, 0.6f, -0.2f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.from << " -> " << c.to << " -> " << c.back);
        // The starting mode is set before prepare, so it holds from the first sample without a
        // fade.
        auto stage = makeStage (48000.0, 1.0f, 1.0f, c.from);
        juce::AudioBuffer<float> buffer (2, 1200);
        const auto run = [&]
        {
            for (int s = 0; s < buffer.getNumSamples(); ++s)
                buffer.setSample (0, s, 0.3f), buffer.setSample (1, s, -0.1f);

            stage.process (buffer, 2);
        };

        run();
        stage.setMode (c.to);
        run();
        // 1200 samples are 25 ms, half the fade. Stereo to mono there gives (0.6 + 0.2) / 2 = 0.4
        // on the left and (-0.2 + 0.2) / 2 = 0.0 on the right.
        EXPECT_NEAR (buffer.getSample (0, 1199), c.leftMiddle, 1.0e-4f);
        EXPECT_NEAR (buffer.getSample (1, 1199), c.rightMiddle, 1.0e-4f);

        if (c.back >= 0)
            stage.setMode (c.back);

        // Two more blocks (50 ms) let any fade, including one turned back half-way, reach its end.
        for (int i = 0; i < 2; ++i)
            run();

        EXPECT_NEAR (buffer.getSample (0, 1199), c.leftEnd, 1.0e-5f);
        EXPECT_NEAR (buffer.getSample (1, 1199), c.rightEnd, 1.0e-5f);
    }
}

} // namespace output_stage_test
