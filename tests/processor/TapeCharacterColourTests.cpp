/*
 * Checks the tape character chain with its colouring stages switched on. Processing must not
 * allocate, whether HQ is off, on or flipped every block, in mono and in stereo. Loud noise must
 * stay finite and bounded at every rate. A mono view must neither change nor hear the second
 * channel. Preparing must set the crosstalk target. makeColouredChain and loudNoise build seeded,
 * repeatable fixtures, and Signal::process feeds them block by block through a callback.
 */
#include "ColourTestTools.h"

#include "processor/TapeCharacter.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

namespace tape_character_colour_tests
{

using namespace colour_test;

namespace
{
    /** A chain with every colouring stage at work: hiss, worn response, signal loss. */
    std::unique_ptr<TapeCharacter> makeColouredChain (double sampleRate, bool highQuality, int maximumBlockSize = 512)
    {
        auto chain = std::make_unique<TapeCharacter>();
        chain->prepare (sampleRate, maximumBlockSize);
        // Fixed seeds make two chains built here behave identically. The mono test relies on this
        // to compare their outputs exactly.
        chain->setRandomSeeds (42);
        // Set after prepare; the allocation test flips it between blocks as well.
        chain->saturation.highQuality = highQuality;
        chain->hiss.setHiss (0.01f, true, true);
        chain->responseEQ.setAmount (1.0f);
        chain->signalLoss1.setAmount (0.3f);
        chain->signalLoss2.setAmount (0.2f);
        chain->wowFlutter.setWow (0.4f);
        chain->wowFlutter.setFlutter (0.3f);
        chain->modulationNoise.setLevel (0.1f);
        return chain;
    }

    // All channels draw in turn from one generator seeded 9, so equal arguments always give equal
    // signals.
    Signal loudNoise (size_t numChannels, size_t numSamples, float amplitude)
    {
        std::mt19937 rng (9);
        std::uniform_real_distribution<float> dist (-amplitude, amplitude);
        Signal signal (numChannels, numSamples);

        for (auto& channel : signal.channels)
            for (auto& x : channel)
                x = dist (rng);

        return signal;
    }
}

TEST (TapeCharacterColour, ProcessingAllocatesNothing)
{
    enum { off, on, switching };

    for (const int highQuality : { off, on, switching })
    {
        for (const size_t numChannels : { (size_t) 2, (size_t) 1 })
        {
            SCOPED_TRACE (testing::Message() << "HQ " << highQuality << ", channels " << numChannels);
            auto chain = makeColouredChain (48000.0, highQuality != off);
            auto signal = loudNoise (numChannels, 48000, 0.5f);
            // Alternates every block, so the chain is driven with both values of its second
            // argument.
            bool present = true;

            const BlockProcess process = [&] (const auto& block)
            {
                chain->process (block, present);
                present = ! present;

                // Flipping between plain and oversampled saturation on every block must also
                // allocate nothing.
                if (highQuality == switching)
                    chain->saturation.highQuality = ! chain->saturation.highQuality;
            };

            AllocationCounter counter;
            signal.process (process);
            EXPECT_EQ (counter.getAllocations(), 0u);
        }
    }
}

TEST (TapeCharacterColour, LoudSignalsStayFiniteAndBoundedAtEveryRate)
{
    for (const double sampleRate : { 8000.0, 22050.0, 32000.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const bool highQuality : { false, true })
        {
            SCOPED_TRACE (testing::Message() << sampleRate << " Hz, HQ " << highQuality);
            auto chain = makeColouredChain (sampleRate, highQuality);
            // Two seconds of noise with peaks up to 8, far beyond full scale.
            auto signal = loudNoise (2, static_cast<size_t> (2.0 * sampleRate), 8.0f);
            signal.process ([&] (const auto& block) { chain->process (block, true); });

            double peak = 0.0;

            for (const auto& channel : signal.channels)
                for (const auto x : channel)
                    peak = std::isfinite (x) ? std::max (peak, (double) std::abs (x)) : HUGE_VAL;

            // Input peaks of 8 come out near their size; an unstable filter would run away.
            EXPECT_LT (peak, 20.0);
        }
    }
}

TEST (TapeCharacterColour, MonoBlocksNeitherTouchNorListenToTheSecondChannel)
{
    // Two chains with the same noise; behind the mono view, one buffer's second channel is
    // silent and the other's loud. Nothing of it may reach channel 0 (through crosstalk or the
    // dynamics detector), and it must stay as it was.
    auto quiet = makeColouredChain (48000.0, true);
    auto loud = makeColouredChain (48000.0, true);

    auto silentSecond = loudNoise (2, 24000, 0.5f);
    // Copied before either second channel is overwritten, so both buffers share the same channel 0
    // noise.
    auto loudSecond = silentSecond;
    std::fill (silentSecond.channels[1].begin(), silentSecond.channels[1].end(), 0.0f);
    std::fill (loudSecond.channels[1].begin(), loudSecond.channels[1].end(), 4.0f);
    // Kept for comparison, so any write through the mono view would show.
    const auto untouched = loudSecond.channels[1];

    const auto monoView = [] (TapeCharacter& chain)
    {
        return [&chain] (const juce::dsp::AudioBlock<float>& block)
        {
            // Only channel 0 is handed to the chain.
            chain.process (block.getSubsetChannelBlock (0, 1), true);
        };
    };

    silentSecond.process (monoView (*quiet));
    loudSecond.process (monoView (*loud));

    // Exact equality holds only if nothing of channel 1 reached channel 0, since the seeds and
    // channel 0 inputs are identical.
    EXPECT_EQ (loudSecond.channels[0], silentSecond.channels[0]);
    EXPECT_EQ (loudSecond.channels[1], untouched);
}

TEST (TapeCharacterColour, PreparingSetsTheCrosstalkToMinus25Decibels)
{
    auto chain = std::make_unique<TapeCharacter>();
    chain->prepare (48000.0, 512);
    // -25 dB as a gain is 10^(-25/20) ≈ 0.0562341.
    EXPECT_NEAR (chain->crosstalk.getGainTarget(), 0.056234133f, 1.0e-7f);
}

} // namespace tape_character_colour_tests
