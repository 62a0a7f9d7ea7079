#include "ColourTestTools.h"

#include "processor/SignalLossFilter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace signal_loss_filter_tests
{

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

namespace
{
    /** The signal-loss stage written out sample by sample from its description: per channel
        (all of channel 0's samples, then channel 1's) a uniform draw through the 100 Hz low
        shelf and the noise low-pass, every eighth sample a new cutoff 10^(log 20000 - (log 20000
        - log 1000) h) held at or above the lowest cutoff, and a first-order low-pass. */
    struct ReferenceSignalLoss
    {
        ReferenceSignalLoss (double rate, float amount, float noiseCutoff, float shelfGain, juce::int64 seed)
            : sampleRate (rate), random (seed)
        {
            lowestCutoff = std::pow (10.0f, (std::log10 (19000.0f) - std::log10 (100.0f)) * (1.0f - amount) + std::log10 (100.0f));

            for (int j = 0; j < 2; ++j)
            {
                noise[j].prepare (rate, 1);
                noise[j].setResonance (0.707f);
                shelf[j].prepare (rate, 1);
                shelf[j].setType (juce::tesk::SaturatingMultiModeFilter::lowShelf);
                shelf[j].setFrequency (100.0f);
                shelf[j].reset();
                // The settings arrive after preparation, so the shelf's weights ramp to them.
                noise[j].setCutoffFrequency (noiseCutoff);
                shelf[j].setGain (shelfGain);
            }
        }

        void process (const juce::dsp::AudioBlock<float>& block)
        {
            for (size_t j = 0; j < std::min ((size_t) 2, block.getNumChannels()); ++j)
            {
                for (size_t i = 0; i < block.getNumSamples(); ++i)
                {
                    const auto n = noise[j].processSample (shelf[j].processSample (2.0f * random.nextFloat() - 1.0f));

                    if (counter[j] == 0)
                    {
                        const auto h = juce::jlimit (0.0f, 1.0f, n);
                        const auto t = std::pow (10.0f, (std::log10 (1000.0f) - std::log10 (20000.0f)) * h + std::log10 (20000.0f));
                        const auto cutoff = std::min (lowestCutoff > t ? lowestCutoff : std::min (t, 20000.0f),
                                                      static_cast<float> (0.499 * sampleRate));
                        const auto g = (float) std::tan (juce::MathConstants<double>::pi * cutoff / sampleRate);
                        G[j] = g / (1 + g);
                    }

                    counter[j] = (counter[j] + 1) % 8;
                    auto& x = block.getChannelPointer (j)[i];
                    const auto v = G[j] * (x - s[j]);
                    const auto y = v + s[j];
                    s[j] = y + v;
                    x = y;
                }

                juce::dsp::util::snapToZero (s[j]);
            }
        }

        double sampleRate;
        juce::Random random;
        float lowestCutoff;
        juce::tesk::MultiModeStateVariableFilter noise[2];
        juce::tesk::SaturatingMultiModeFilter shelf[2];
        float G[2] {}, s[2] {};
        int counter[2] {};
    };
}

TEST (SignalLossFilter, GivesExactlyTheSampleBySampleResultInStereoMonoAndUnevenBlocks)
{
    // Block sizes that split the eight-sample update interval anywhere, and a mono stretch that
    // puts the two channels' update counters out of step; runs long enough for the noise to
    // cross the point where the cutoff reaches the lowest cutoff many times.
    const struct { double sampleRate; float amount; float noiseCutoff; float shelfGain; } cases[] = {
        { 48000.0, 0.3f, 1.0f,  177.82794f },
        { 48000.0, 0.2f, 10.0f, 56.234131f },
        { 32000.0, 0.3f, 10.0f, 56.234131f },   // 20 kHz is above half this rate
        { 96000.0, 1.0f, 10.0f, 56.234131f },
    };
    const size_t blockSizes[] = { 128, 5, 64, 1, 13, 200, 8, 77 };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.sampleRate << " Hz, amount " << c.amount);
        auto filter = makeSignalLoss (c.sampleRate, c.amount, c.noiseCutoff, c.shelfGain);
        ReferenceSignalLoss reference (c.sampleRate, c.amount, c.noiseCutoff, c.shelfGain, 11);
        auto signal = noise (static_cast<size_t> (3.0 * c.sampleRate));
        auto expected = signal;
        size_t start = 0;

        for (size_t b = 0; start < signal.size(); ++b)
        {
            const auto n = std::min (blockSizes[b % std::size (blockSizes)], signal.size() - start);
            const auto numChannels = b % 50 == 7 ? (size_t) 1 : (size_t) 2;
            float* actual[] = { signal.channels[0].data() + start, signal.channels[1].data() + start };
            float* wanted[] = { expected.channels[0].data() + start, expected.channels[1].data() + start };
            filter->process (juce::dsp::AudioBlock<float> (actual, numChannels, n));
            reference.process (juce::dsp::AudioBlock<float> (wanted, numChannels, n));
            start += n;
        }

        for (size_t j = 0; j < 2; ++j)
            for (size_t i = 0; i < signal.size(); ++i)
                ASSERT_EQ (signal.channels[j][i], expected.channels[j][i]) << "channel " << j << ", sample " << i;
    }
}

TEST (SignalLossFilter, APairRunTogetherGivesExactlyTheResultOfOneAfterTheOther)
{
    // Uneven blocks (one sample, a block within the update interval, long ones), mono stretches
    // that put the counters out of step, new noise settings for one filter mid-run, whose
    // ramp makes that filter alone leave the stereo run for a while, a reset of both, and later
    // a new amount for the other (the pair keeps what it reads from the filters' settings, and
    // the filters' states, between blocks).
    const size_t blockSizes[] = { 128, 1, 5, 64, 2, 13, 200, 8, 77, 0 };
    auto firstPaired = makeSignalLoss (48000.0, 0.15f, 1.0f, 177.82794f);
    auto secondPaired = makeSignalLoss (48000.0, 0.1f, 10.0f, 56.234131f);
    auto firstAlone = makeSignalLoss (48000.0, 0.15f, 1.0f, 177.82794f);
    auto secondAlone = makeSignalLoss (48000.0, 0.1f, 10.0f, 56.234131f);
    secondPaired->setRandomSeed (12);
    secondAlone->setRandomSeed (12);
    auto signal = noise (96000);
    auto expected = signal;
    size_t start = 0;

    for (size_t b = 0; start < signal.size(); ++b)
    {
        if (b == 300)
            for (auto* filter : { secondPaired.get(), secondAlone.get() })
                filter->setNoiseSettings (3.0f, 10.0f);

        if (b == 453)
            for (auto* filter : { firstPaired.get(), secondPaired.get(), firstAlone.get(), secondAlone.get() })
                filter->reset();

        if (b == 600)
            for (auto* filter : { firstPaired.get(), firstAlone.get() })
                filter->setAmount (0.4f);

        const auto n = std::min (blockSizes[b % std::size (blockSizes)], signal.size() - start);
        // (every tenth block is empty: the mono blocks are taken among the others)
        const auto numChannels = b % 40 == 13 ? (size_t) 1 : (size_t) 2;
        float* actual[] = { signal.channels[0].data() + start, signal.channels[1].data() + start };
        float* wanted[] = { expected.channels[0].data() + start, expected.channels[1].data() + start };
        SignalLossFilter::processPair (*firstPaired, *secondPaired, juce::dsp::AudioBlock<float> (actual, numChannels, n));
        const juce::dsp::AudioBlock<float> wantedBlock (wanted, numChannels, n);
        firstAlone->process (wantedBlock);
        secondAlone->process (wantedBlock);
        start += n;
    }

    // The pair steps its noise eight samples at a time, which differs from the per-sample
    // steps by rounding only; the wandering cutoff carries that into the output, well below
    // -80 dB of the signal.
    double worst = 0.0;

    for (size_t j = 0; j < 2; ++j)
        for (size_t i = 0; i < signal.size(); ++i)
            worst = std::max (worst, (double) std::abs (signal.channels[j][i] - expected.channels[j][i]));

    EXPECT_LT (worst, 1.0e-4);
    EXPECT_NEAR (firstPaired->getCutoff (0), firstAlone->getCutoff (0), 1.0e-5f * firstAlone->getCutoff (0));
    EXPECT_NEAR (secondPaired->getCutoff (1), secondAlone->getCutoff (1), 1.0e-5f * secondAlone->getCutoff (1));
}

} // namespace signal_loss_filter_tests
