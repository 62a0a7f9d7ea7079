// The oversampler's half-band cascade gives exactly the samples and latency of JUCE's
// equiripple oversampler with the same settings, block after block and across a reset, with
// its sums eight at a time where the processor has AVX as well as four at a time.
#include "dsp/HalfBandOversampler.h"
#include "dsp/WidePairSums.h"
#include "dsp/WideVectors.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace half_band_oversampler_test
{

namespace
{
    struct Case
    {
        size_t numStages;
        size_t numChannels;
    };

    class HalfBandOversamplerMatches : public ::testing::TestWithParam<Case> {};

    bool sameBits (float a, float b)
    {
        return std::memcmp (&a, &b, sizeof (float)) == 0;
    }
}

TEST_P (HalfBandOversamplerMatches, JucesEquirippleOversamplerSampleForSampleOverUnevenBlocksAndAReset)
{
    const auto c = GetParam();
    constexpr size_t maximumBlock = 300;

    juce::tesk::HalfBandOversampler ours (2, c.numStages);
    juce::dsp::Oversampling<float> theirs (2, c.numStages, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, false, false);
    ours.initProcessing (maximumBlock);
    theirs.initProcessing (maximumBlock);

    EXPECT_EQ (ours.getOversamplingFactor(), theirs.getOversamplingFactor());
    EXPECT_TRUE (sameBits (ours.getLatencyInSamples(), theirs.getLatencyInSamples()));

    juce::Random random (42);
    juce::AudioBuffer<float> a ((int) c.numChannels, (int) maximumBlock), b ((int) c.numChannels, (int) maximumBlock);
    // Block sizes below, at and above the eight outputs summed together, and odd ones.
    const std::vector<size_t> sizes { 1, 7, 8, 9, 64, 300, 3, 17, 256, 5, 299 };
    size_t mismatches = 0;

    for (int pass = 0; pass < 2; ++pass)
    {
        for (auto n : sizes)
        {
            for (int ch = 0; ch < (int) c.numChannels; ++ch)
                for (int i = 0; i < (int) n; ++i)
                    a.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);

            b.makeCopyOf (a, true);
            auto blockA = juce::dsp::AudioBlock<float> (a).getSubBlock (0, n);
            auto blockB = juce::dsp::AudioBlock<float> (b).getSubBlock (0, n);

            juce::dsp::AudioBlock<float> upA, upB;
            {
                AllocationCounter allocations;
                upA = ours.processSamplesUp (blockA);
                EXPECT_EQ (allocations.getAllocations(), 0);
            }
            upB = theirs.processSamplesUp (blockB);
            ASSERT_EQ (upA.getNumSamples(), upB.getNumSamples());
            ASSERT_EQ (upA.getNumChannels(), upB.getNumChannels());

            for (size_t ch = 0; ch < c.numChannels; ++ch)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                    mismatches += sameBits (upA.getSample ((int) ch, (int) i), upB.getSample ((int) ch, (int) i)) ? 0 : 1;

            // Something nonlinear in between, as the saturation does.
            for (size_t ch = 0; ch < upA.getNumChannels(); ++ch)
                for (size_t i = 0; i < upA.getNumSamples(); ++i)
                {
                    upA.setSample ((int) ch, (int) i, std::tanh (3.0f * upA.getSample ((int) ch, (int) i)));
                    upB.setSample ((int) ch, (int) i, std::tanh (3.0f * upB.getSample ((int) ch, (int) i)));
                }

            ours.processSamplesDown (blockA);
            theirs.processSamplesDown (blockB);

            for (int ch = 0; ch < (int) c.numChannels; ++ch)
                for (int i = 0; i < (int) n; ++i)
                    mismatches += sameBits (a.getSample (ch, i), b.getSample (ch, i)) ? 0 : 1;
        }

        ours.reset();
        theirs.reset();
    }

    EXPECT_EQ (mismatches, 0u);
}

// The wide kernel is taken where the processor has AVX (a build that compiled it without AVX
// would fall back to four outputs at a time unseen), and its sums add each output's products
// in order of tap index, as the plain loop does.
TEST (WidePairSums, SumsEightOutputsAtATimeInTheOrderOfThePlainLoop)
{
    if (! juce::tesk::WideVectors::available())
        GTEST_SKIP() << "no AVX here, or a build without the wide kernel";

    constexpr size_t numPairs = 11, last = 2 * numPairs - 1;
    juce::Random random (3);
    std::vector<float> taps (numPairs), h (last + 80);

    for (auto& t : taps)
        t = random.nextFloat() - 0.5f;
    for (auto& x : h)
        x = 2.0f * random.nextFloat() - 1.0f;

    for (size_t n : { size_t { 7 }, size_t { 8 }, size_t { 31 }, size_t { 45 }, size_t { 64 }, size_t { 80 } })
    {
        std::vector<float> sums (n, 0.0f);
        const auto done = juce::tesk::WidePairSums::run (h.data(), n, last, taps.data(), numPairs, sums.data());
        EXPECT_EQ (done, n - n % 8) << n;

        for (size_t i = 0; i < done; ++i)
        {
            auto expected = 0.0f;

            for (size_t j = 0; j < numPairs; ++j)
                expected += (h[i + j] + h[i + last - j]) * taps[j];

            EXPECT_TRUE (sameBits (sums[i], expected)) << "n " << n << ", output " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (FactorsAndChannels, HalfBandOversamplerMatches,
                          ::testing::Values (Case { 0, 2 }, Case { 1, 2 }, Case { 2, 2 }, Case { 3, 2 },
                                             Case { 2, 1 }, Case { 3, 1 }));

} // namespace half_band_oversampler_test
