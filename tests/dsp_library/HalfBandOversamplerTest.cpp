// The oversampler's half-band cascade gives exactly the samples and latency of JUCE's
// equiripple oversampler with the same settings, block after block and across a reset.
#include "dsp/HalfBandOversampler.h"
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

INSTANTIATE_TEST_SUITE_P (FactorsAndChannels, HalfBandOversamplerMatches,
                          ::testing::Values (Case { 0, 2 }, Case { 1, 2 }, Case { 2, 2 }, Case { 3, 2 },
                                             Case { 2, 1 }, Case { 3, 1 }));

} // namespace half_band_oversampler_test
