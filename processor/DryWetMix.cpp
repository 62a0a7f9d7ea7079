/*
 * Keeps a per-channel copy of the block's dry input and later overwrites the wet block in place
 * with the weighted sum of wet and dry. Each block needs pushDrySamples before mixWetSamples, with
 * the same or fewer samples, because the mix reads the copy made last. Changing the proportion
 * only sets new targets, and the levels then ramp towards them inside mixWetSamples.
 */
#include "processor/DryWetMix.h"

DryWetMix::DryWetMix()
{
    updateLevels();
    reset();
}

void DryWetMix::prepare (double newSampleRate, int maximumBlockSize, int numChannels)
{
    sampleRate = newSampleRate;
    // At least one channel is kept even for a zero-channel prepare; the last argument reuses the
    // existing allocation when it is big enough.
    dryCopy.setSize (juce::jmax (1, numChannels), juce::jmax (0, maximumBlockSize), false, false, true);
    updateLevels();
    reset();
}

void DryWetMix::reset() noexcept
{
    dryLevel.reset (sampleRate, 0.05);
    wetLevel.reset (sampleRate, 0.05);
}

void DryWetMix::setWetMixProportion (float proportion) noexcept
{
    mix = juce::jlimit (0.0f, 1.0f, proportion);
    updateLevels();
}

void DryWetMix::updateLevels() noexcept
{
    // Worked example: mix 0.25 gives dry 2 × min(0.5, 0.75) = 1.0 and wet 2 × 0.25 = 0.5, while
    // mix 0.5 gives both 1.0.
    dryLevel.setTargetValue (2.0f * juce::jmin (0.5f, 1.0f - mix));
    wetLevel.setTargetValue (2.0f * juce::jmin (0.5f, mix));
}

void DryWetMix::pushDrySamples (const juce::dsp::AudioBlock<float>& dry) noexcept
{
    const auto numChannels = juce::jmin ((int) dry.getNumChannels(), dryCopy.getNumChannels());
    const auto numSamples = juce::jmin ((int) dry.getNumSamples(), dryCopy.getNumSamples());

    for (int c = 0; c < numChannels; ++c)
        dryCopy.copyFrom (c, 0, dry.getChannelPointer ((size_t) c), numSamples);
}

void DryWetMix::mixWetSamples (const juce::dsp::AudioBlock<float>& wet) noexcept
{
    const auto numChannels = juce::jmin ((int) wet.getNumChannels(), dryCopy.getNumChannels());
    const auto numSamples = juce::jmin ((int) wet.getNumSamples(), dryCopy.getNumSamples());

    // With neither level ramping, the targets hold for the whole block, so they are read once and
    // not stepped.
    if (! (dryLevel.isSmoothing() || wetLevel.isSmoothing()))
    {
        const auto d = dryLevel.getTargetValue(), w = wetLevel.getTargetValue();

        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = wet.getChannelPointer ((size_t) c);
            const auto* in = dryCopy.getReadPointer (c);

            for (int i = 0; i < numSamples; ++i)
                out[i] = out[i] * w + in[i] * d;
        }

        return;
    }

    // Each level steps once per sample, whether it ramps or not, as the library's mixer
    // takes them.
    for (int i = 0; i < numSamples; ++i)
    {
        const auto w = wetLevel.getNextValue();
        const auto d = dryLevel.getNextValue();

        for (int c = 0; c < numChannels; ++c)
        {
            auto* out = wet.getChannelPointer ((size_t) c);
            out[i] = out[i] * w + dryCopy.getReadPointer (c)[i] * d;
        }
    }
}
