/*
 * Applies a linearly ramping gain or divisor to audio. setTargetValue starts a ramp whose length
 * reset fixed, and process or applyGain step it once per sample index, sharing each value across
 * all channels. When no ramp runs, the whole block is scaled by one constant instead.
 */
#include "dsp/SmoothedGain.h"

#include <cmath>

namespace juce::tesk
{

SmoothedGain::SmoothedGain (float initialValue) noexcept
    : current (initialValue), target (initialValue)
{
}

void SmoothedGain::reset (double sampleRate, double rampSeconds) noexcept
{
    // Example: 48000 Hz and 0.05 s give 2400 steps; a length of 0 makes setTargetValue jump.
    stepsToTarget = static_cast<int32_t> (std::floor (sampleRate * rampSeconds));
    countdown = 0;
    // Ending any ramp here means the new length applies only to later retargets.
    current = target;
}

void SmoothedGain::setTargetValue (float newTarget) noexcept
{
    // A NaN compares unequal and is taken, so a bad value cannot silently stick.
    if (newTarget == target)
        return;

    target = newTarget;
    countdown = stepsToTarget;

    if (stepsToTarget > 0)
        step = (newTarget - current) / static_cast<float> (stepsToTarget);
    else
        current = newTarget;
}

void SmoothedGain::setCurrentAndTargetValue (float newValue) noexcept
{
    current = newValue;
    target = newValue;
    countdown = 0;
}

void SmoothedGain::process (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();

    if (countdown <= 0)
    {
        // A steady gain of exactly 1 changes no sample.
        if (target != 1.0f)
            block.multiplyBy (divide ? 1.0f / target : target);

        return;
    }

    if (numChannels == 1)
    {
        auto* data = block.getChannelPointer (0);

        if (divide)
            for (size_t i = 0; i < numSamples; ++i)
                data[i] /= getNextValue();
        else
            for (size_t i = 0; i < numSamples; ++i)
                data[i] *= getNextValue();

        return;
    }

    // One value per sample index is computed and, in divide mode, inverted once, so every channel
    // gets the same factor.
    for (size_t i = 0; i < numSamples; ++i)
    {
        auto v = getNextValue();

        if (divide)
            v = 1.0f / v;

        for (size_t ch = 0; ch < numChannels; ++ch)
            block.getChannelPointer (ch)[i] *= v;
    }
}

void SmoothedGain::applyGain (juce::AudioBuffer<float>& buffer, int numSamples) noexcept
{
    const auto numChannels = buffer.getNumChannels();

    if (countdown <= 0)
    {
        // A buffer with no channels is left untouched; otherwise the constant gain covers the
        // first numSamples samples.
        if (numChannels > 0)
            buffer.applyGain (0, numSamples, divide ? 1.0f / target : target);

        return;
    }

    if (numChannels == 1)
    {
        auto* data = buffer.getWritePointer (0); // also marks the buffer as not clear

        if (divide)
            for (int i = 0; i < numSamples; ++i)
                data[i] /= getNextValue();
        else
            for (int i = 0; i < numSamples; ++i)
                data[i] *= getNextValue();

        return;
    }

    auto* const* channels = buffer.getArrayOfWritePointers(); // marks the buffer as not clear

    for (int i = 0; i < numSamples; ++i)
    {
        auto v = getNextValue();

        if (divide)
            v = 1.0f / v;

        for (int ch = 0; ch < numChannels; ++ch)
            channels[ch][i] *= v;
    }
}

} // namespace juce::tesk
