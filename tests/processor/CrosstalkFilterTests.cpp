#include "ColourTestTools.h"

#include "processor/CrosstalkFilter.h"

#include <gtest/gtest.h>

#include <memory>

namespace crosstalk_filter_tests
{

using namespace colour_test;

namespace
{
    constexpr float crosstalkGain = 0.056234133f;   // -25 dB

    std::unique_ptr<CrosstalkFilter> makeCrosstalk (double sampleRate)
    {
        auto crosstalk = std::make_unique<CrosstalkFilter>();
        crosstalk->prepare (sampleRate, 512);
        crosstalk->setGain (crosstalkGain);
        crosstalk->prepare (sampleRate, 512);   // settles the gain at its target
        return crosstalk;
    }
}

TEST (CrosstalkFilter, EachChannelReceivesTheOtherHighPassedAtMinus25Decibels)
{
    constexpr double sampleRate = 48000.0;
    const auto g = std::tan (pi * 5000.0 / sampleRate);

    for (const double frequency : { 200.0, 1000.0, 5000.0, 12000.0, 20000.0 })
    {
        SCOPED_TRACE (testing::Message() << frequency << " Hz");
        const auto t = std::tan (pi * frequency / sampleRate);
        const auto expected = crosstalkGain * t / std::hypot (t, g);

        auto crosstalk = makeCrosstalk (sampleRate);
        const auto process = [&] (const auto& block) { crosstalk->process (block); };
        EXPECT_NEAR (sineGain (process, frequency, 0.5, sampleRate, 0.05, 2, 1), expected, 0.002 * expected);
        EXPECT_NEAR (sineGain (process, frequency, 0.5, sampleRate, 0.05, 2, 0), 1.0, 1.0e-6);
    }
}

TEST (CrosstalkFilter, MonoBlocksPassUntouched)
{
    auto crosstalk = makeCrosstalk (48000.0);
    Signal signal (1, 1000);
    signal.channels[0] = sine (3000.0, 0.5, 48000.0, 1000);
    const auto input = signal.channels[0];
    signal.process ([&] (const auto& block) { crosstalk->process (block); });
    EXPECT_EQ (signal.channels[0], input);
}

TEST (CrosstalkFilter, StaysStableWhereFiveKilohertzIsAboveHalfTheRate)
{
    auto crosstalk = makeCrosstalk (8000.0);
    const auto gain = sineGain ([&] (const auto& block) { crosstalk->process (block); }, 3000.0, 0.5, 8000.0, 1.0, 2, 1);
    EXPECT_TRUE (std::isfinite (gain));
    EXPECT_LT (gain, crosstalkGain);
}

TEST (CrosstalkFilter, GivesTheCopyFilterScaleAndAddStepsThroughTheFirstGlideAndAfterWithinRounding)
{
    // The stage's steps on buffers, with JUCE's own first-order filter and ramp: copy both
    // channels, high-pass each copy, scale the copies by the ramp (one step per sample for both
    // channels while it glides from 1 to -25 dB over the first 0.05 s), add each to the other
    // channel. Blocks of uneven lengths cross the end of the glide.
    constexpr double sampleRate = 44100.0;
    CrosstalkFilter crosstalk;
    crosstalk.prepare (sampleRate, 512);
    crosstalk.setGain (crosstalkGain);

    juce::dsp::FirstOrderTPTFilter<float> reference[2];
    juce::SmoothedValue<float> gain (1.0f);
    gain.reset (sampleRate, 0.05);
    gain.setTargetValue (crosstalkGain);

    for (auto& f : reference)
    {
        f.setType (juce::dsp::FirstOrderTPTFilterType::highpass);
        f.prepare ({ sampleRate, 512, 1 });
        f.setCutoffFrequency (5000.0f);
    }

    Signal signal (2, 6000);
    signal.channels[0] = sine (7000.0, 0.5, sampleRate, 6000);
    signal.channels[1] = sine (300.0, 0.7, sampleRate, 6000);
    auto expected = signal;
    juce::AudioBuffer<float> work (2, 512);

    for (size_t start = 0, b = 0; start < signal.size(); ++b)
    {
        const auto n = std::min ((size_t) (b % 2 == 0 ? 500 : 37), signal.size() - start);
        float* actual[] = { signal.channels[0].data() + start, signal.channels[1].data() + start };
        crosstalk.process (juce::dsp::AudioBlock<float> (actual, 2, n));

        for (int c = 0; c < 2; ++c)
        {
            work.copyFrom (c, 0, expected.channels[(size_t) c].data() + start, (int) n);
            auto* w = work.getWritePointer (c);
            juce::dsp::AudioBlock<float> one (&w, 1, n);
            reference[c].process (juce::dsp::ProcessContextReplacing<float> (one));
        }

        gain.applyGain (work, (int) n);
        juce::FloatVectorOperations::add (expected.channels[0].data() + start, work.getReadPointer (1), (int) n);
        juce::FloatVectorOperations::add (expected.channels[1].data() + start, work.getReadPointer (0), (int) n);
        start += n;
    }

    // Through the glide the steps are the same to the bit; after it, runs of four samples go
    // through a block form of the high-pass, which differs by rounding only.
    const auto glide = (size_t) (0.05 * sampleRate);
    double worst = 0.0;

    for (size_t c = 0; c < 2; ++c)
    {
        for (size_t i = 0; i < signal.size(); ++i)
        {
            if (i < glide)
            {
                ASSERT_EQ (signal.channels[c][i], expected.channels[c][i]) << "channel " << c << ", sample " << i;
            }

            worst = std::max (worst, (double) std::abs (signal.channels[c][i] - expected.channels[c][i]));
        }
    }

    EXPECT_LT (worst, 1.0e-6);
}

} // namespace crosstalk_filter_tests
