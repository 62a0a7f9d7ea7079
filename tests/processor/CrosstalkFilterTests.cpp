#include "ColourTestTools.h"

#include "processor/CrosstalkFilter.h"

#include <gtest/gtest.h>

#include <memory>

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
