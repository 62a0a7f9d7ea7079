#include "ColourTestTools.h"

#include "processor/SignalLossFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace colour_test;

namespace
{
    std::unique_ptr<SignalLossFilter> makeSignalLoss (double sampleRate, float amount, float noiseCutoff, float shelfGain)
    {
        auto filter = std::make_unique<SignalLossFilter>();
        filter->prepare (sampleRate, 512);
        filter->setNoiseSettings (noiseCutoff, shelfGain);
        filter->setAmount (amount);
        filter->setRandomSeed (11);
        return filter;
    }

    Signal noise (size_t numSamples)
    {
        std::mt19937 rng (5);
        std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
        Signal signal (2, numSamples);

        for (auto& channel : signal.channels)
            for (auto& x : channel)
                x = dist (rng);

        return signal;
    }
}

TEST (SignalLossFilter, LowestCutoffFallsLogarithmicallyWithTheAmount)
{
    const struct { float amount; float cutoff; } cases[] = {
        { 0.0f, 19000.0f }, { 0.2f, 6652.8f }, { 0.3f, 3936.7f }, { 0.5f, 1378.4f }, { 1.0f, 100.0f },
    };

    for (const auto& c : cases)
    {
        SignalLossFilter filter;
        filter.setAmount (c.amount);
        EXPECT_NEAR (filter.getLowestCutoff(), c.cutoff, 0.0002f * c.cutoff) << "amount " << c.amount;
    }
}

TEST (SignalLossFilter, AmountZeroLeavesTheSignalUntouched)
{
    auto filter = makeSignalLoss (48000.0, 0.0f, 1.0f, 177.82794f);
    auto signal = noise (4800);
    const auto input = signal.channels;
    signal.process ([&] (const auto& block) { filter->process (block); });
    EXPECT_EQ (signal.channels, input);
}

TEST (SignalLossFilter, CutoffWandersBetweenTheLowestAndTwentyKilohertzBelowHalfTheRate)
{
    const struct { double sampleRate; float amount; float noiseCutoff; float shelfGain; } cases[] = {
        { 48000.0,  0.3f, 1.0f,  177.82794f },
        { 48000.0,  0.2f, 10.0f, 56.234131f },
        { 44100.0,  0.3f, 10.0f, 56.234131f },
        { 32000.0,  0.2f, 10.0f, 56.234131f },   // 20 kHz is above half this rate
        { 22050.0,  0.3f, 10.0f, 56.234131f },
        { 192000.0, 0.3f, 10.0f, 56.234131f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, amount " << c.amount << ", noise " << c.noiseCutoff << " Hz");
        auto filter = makeSignalLoss (c.sampleRate, c.amount, c.noiseCutoff, c.shelfGain);
        const auto highest = std::min (20000.0f, static_cast<float> (0.499 * c.sampleRate));
        float lowestSeen[2] = { 1.0e9f, 1.0e9f }, highestSeen[2] = { 0.0f, 0.0f };
        bool channelsDiffer = false;
        double peak = 0.0;

        auto signal = noise (static_cast<size_t> (8.0 * c.sampleRate));
        signal.process ([&] (const auto& block)
        {
            filter->process (block);

            for (int channel = 0; channel < 2; ++channel)
            {
                lowestSeen[channel] = std::min (lowestSeen[channel], filter->getCutoff (channel));
                highestSeen[channel] = std::max (highestSeen[channel], filter->getCutoff (channel));
            }

            channelsDiffer = channelsDiffer || filter->getCutoff (0) != filter->getCutoff (1);
        });

        for (const auto& channel : signal.channels)
            for (const auto x : channel)
                peak = std::max (peak, (double) std::abs (x));

        for (int channel = 0; channel < 2; ++channel)
        {
            EXPECT_GE (lowestSeen[channel], filter->getLowestCutoff() * 0.9999f);
            EXPECT_LE (highestSeen[channel], highest);
            // It does wander: down to near the lowest cutoff and back up towards the top.
            EXPECT_LT (lowestSeen[channel], 1.5f * filter->getLowestCutoff());
            EXPECT_GT (highestSeen[channel], 0.5f * highest);
        }

        EXPECT_TRUE (channelsDiffer);
        // Stable: a jump of the cutoff from near half the rate makes an overshoot, but the
        // output stays of the order of the input (+-0.5).
        EXPECT_LT (peak, 3.0);
    }
}
