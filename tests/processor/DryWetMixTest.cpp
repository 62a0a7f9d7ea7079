/*
 * Checks DryWetMix against juce::dsp::DryWetMixer set to the balanced rule. Both mixers get the
 * same dry and wet noise in blocks of random length while the wet proportion jumps, and every
 * mixed sample must match bit for bit. The proportions repeat values, reach 0 and 1, and both
 * mixers are reset whenever a run at 0.77 ends, so the ramp is also checked after a reset.
 */
#include "processor/DryWetMix.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dry_wet_mix_test
{

namespace
{
    /** The library's mixer as the processor used it: balanced rule, no wet latency. */
    struct LibraryMixer
    {
        // Constructed with a maximum wet latency of zero samples, so the dry samples are mixed
        // without delay.
        juce::dsp::DryWetMixer<float> mixer { 0 };

        LibraryMixer (double sampleRate, int blockSize, int numChannels)
        {
            mixer.prepare ({ sampleRate, (juce::uint32) blockSize, (juce::uint32) numChannels });
            mixer.setMixingRule (juce::dsp::DryWetMixingRule::balanced);
        }
    };

    // Uniform noise in [-1, 1) on every channel; each call advances the shared generator, so the
    // dry and wet buffers never repeat each other.
    void fillNoise (juce::AudioBuffer<float>& buffer, juce::Random& random)
    {
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, 2.0f * random.nextFloat() - 1.0f);
    }

    // Byte comparison of the first numSamples of each channel, so even -0 against +0 counts as a
    // difference; b needs at least as many channels as a.
    bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int numSamples)
    {
        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) numSamples) != 0)
                return false;

        return true;
    }
}

// The mix must be the library mixer's to the bit, ramps included: blocks of changing length
// while the proportion jumps (mid-ramp too, and to either end), in stereo and mono, and after
// a reset.
TEST (DryWetMix, MatchesTheLibraryMixerBitForBit)
{
    for (const int numChannels : { 1, 2 })
    {
        constexpr double sampleRate = 48000.0;
        constexpr int maximumBlock = 512;
        LibraryMixer library (sampleRate, maximumBlock, numChannels);
        DryWetMix mix;
        mix.prepare (sampleRate, maximumBlock, numChannels);

        // A fixed seed makes the block lengths and the noise the same on every run.
        juce::Random random (7);
        juce::AudioBuffer<float> dry (numChannels, maximumBlock), expected (numChannels, maximumBlock),
                                 actual (numChannels, maximumBlock);
        const float proportions[] = { 0.5f, 0.5f, 0.0f, 1.0f, 0.3f, 0.77f, 0.77f, 1.0f, 0.1f, 0.5f };
        int blockIndex = 0;

        for (const auto proportion : proportions)
        {
            library.mixer.setWetMixProportion (proportion);
            mix.setWetMixProportion (proportion);

            // About 0.06 s per proportion, in blocks of 1 .. maximumBlock samples.
            for (int done = 0; done < 3000; ++blockIndex)
            {
                // nextInt (512) gives 0 .. 511, so n is 1 .. 512 and never exceeds the prepared
                // block size.
                const auto n = 1 + random.nextInt (maximumBlock);
                fillNoise (dry, random);
                fillNoise (expected, random);
                // Both mixers start from identical wet samples. The whole buffer is copied, but
                // only the first n samples are mixed and compared.
                actual.makeCopyOf (expected);

                const auto dryView = juce::dsp::AudioBlock<float> (dry).getSubBlock (0, (size_t) n);
                library.mixer.pushDrySamples (dryView);
                library.mixer.mixWetSamples (juce::dsp::AudioBlock<float> (expected).getSubBlock (0, (size_t) n));
                mix.pushDrySamples (dryView);
                mix.mixWetSamples (juce::dsp::AudioBlock<float> (actual).getSubBlock (0, (size_t) n));

                ASSERT_TRUE (sameBits (expected, actual, n)) << numChannels << " channels, block " << blockIndex;
                done += n;
            }

            // proportion is copied straight from the array, so the exact comparison holds. 0.77 is
            // listed twice, so the reset happens between the two 0.77 runs and again before the
            // jump to 1.0.
            if (proportion == 0.77f)
            {
                library.mixer.reset();
                mix.reset();
            }
        }
    }
}

} // namespace dry_wet_mix_test
